// A host program: it sees only the public header and links only the shared
// library. Returns non-zero and says why when anything is off.
#include <tavora/tavora.h>

#include <cstdio>
#include <cstring>

namespace {
int failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}
}  // namespace

int main() {
    Tavora::IAnimator* animator = Tavora::IAnimator::Create();
    Check(animator != 0, "IAnimator::Create");
    Tavora::IAnimator* blending = Tavora::IAnimator::CreateBlending();
    Check(blending != 0, "IAnimator::CreateBlending");
    if (animator && blending) {
        Check(animator->GetMuscleCount() == 0, "empty animator has no muscles");
        Check(animator->GetBlendWeight() == 0.0f, "plain animator blend weight");
        Check(blending->GetBlendWeight() == 1.0f, "blending animator blend weight");
        float buffer[3] = {1, 2, 3};
        Check(animator->ComputeVertices(buffer, 3) && buffer[0] == 1, "ComputeVertices on nothing");

        // The one exception of the interface reaches the host's catch.
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        bool caught = false;
        try {
            animator->SetHeadTransform(m, 5);
        } catch (const Math3D::InvalidParamException&) {
            caught = true;
        }
        Check(caught, "InvalidParamException caught by the host");
    }
    if (animator) animator->Release();
    if (blending) blending->Release();

    // The other factories: empty objects that answer and are released.
    Tavora::IMMTree* tree = Tavora::IMMTree::Create();
    Check(tree != 0, "IMMTree::Create");
    if (tree) {
        Check(tree->FindExpression("smile") == 0, "empty tree has no expressions");
        // An item is also the TargetLink its parents' expressions drive; the
        // host reaches that side, and the expression, with dynamic_cast.
        Tavora::IMMItem* item = tree->CreateItem("smile", Tavora::SharedExpression, 0);
        Check(item != 0, "IMMTree::CreateItem");
        if (item) {
            Tavora::TargetLink* link = dynamic_cast<Tavora::TargetLink*>(item);
            Check(link != 0, "dynamic_cast from IMMItem to TargetLink");
            if (link) {
                Check(link->GetKind() == Tavora::TargetExpression && std::strcmp(link->GetName(), "smile") == 0,
                      "the item's link names its expression");
                Check(link->GetExpression() != 0 && tree->FindExpression("smile") == link->GetExpression(),
                      "the tree finds the item's expression");
                Check(dynamic_cast<Tavora::IMMItem*>(link) == item, "dynamic_cast back to IMMItem");
            }
            Check(tree->AddChild(0, item, 0, 0) && tree->GetRoot() == item, "the item becomes the root");
            item->DropRef();
        }
        tree->Release();
    }
    Tavora::ISequencer* sequencer = Tavora::ISequencer::Create();
    Check(sequencer != 0, "ISequencer::Create");
    if (sequencer) {
        Check(sequencer->GetTrackCount() == 0 && sequencer->GetLength() == 0, "empty sequencer");
        sequencer->Release();
    }
    Tavora::IEyeTracking* eyes = Tavora::IEyeTracking::Create();
    Check(eyes != 0, "IEyeTracking::Create");
    if (eyes) {
        Check(eyes->GetEyeCount() == 0 && eyes->GetEye(0) == 0, "empty eye tracker");
        eyes->Release();
    }

    if (failures == 0) std::printf("host test passed\n");
    return failures == 0 ? 0 : 1;
}
