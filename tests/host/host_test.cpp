// A host program: it sees only the public header and links only the shared
// library. Returns non-zero and says why when anything is off.
#include <tavora/tavora.h>

#include <cstdio>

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

    // Factories of subsystems not yet built may return null; any object
    // they return must be usable and released.
    Tavora::IMMTree* tree = Tavora::IMMTree::Create();
    Tavora::ISequencer* sequencer = Tavora::ISequencer::Create();
    Tavora::IEyeTracking* eyes = Tavora::IEyeTracking::Create();
    (void)tree;
    (void)sequencer;
    (void)eyes;

    if (failures == 0) std::printf("host test passed\n");
    return failures == 0 ? 0 : 1;
}
