// A whole frame through the shared library, as a host runs it: load a model,
// an expression library and a sequence from files, bind, and let the eye
// tracker run frames with the sequence toward a target. Only the public
// header is used. The expected positions are worked out by hand below.
#include <tavora/tavora.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {
int failures = 0;

void Check(bool ok, const std::string& what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what.c_str());
        ++failures;
    }
}

void CheckNear(float actual, float expected, const std::string& what) {
    const bool ok = std::fabs(actual - expected) <= 1e-5f;
    if (!ok) std::printf("FAILED: %s: %.7f, expected %.7f\n", what.c_str(), actual, expected);
    failures += ok ? 0 : 1;
}

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == 0) return bytes;
    unsigned char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    using namespace Tavora;

    IAnimator* animator = IAnimator::Create();
    const std::vector<unsigned char> image = ReadFile(folder + "/e2e.model");
    Check(!image.empty() && animator->LoadModel(&image[0], static_cast<int>(image.size())), "LoadModel");
    Check(animator->GetVertexCount() == 3 && animator->GetJointCount() == 2, "model counts");

    IMMTree* tree = IMMTree::Create();
    Check(tree->LoadFile((folder + "/e2e.tree").c_str()), "tree LoadFile");
    ISequencer* sequencer = ISequencer::Create();
    Check(sequencer->LoadFile((folder + "/e2e.sequence").c_str()), "sequence LoadFile");
    Check(sequencer->GetTrackCount() == 2, "two tracks");
    sequencer->SetTree(tree);

    const char* names[] = {"Smile", "EyeL_H", "EyeL_V", "EyeR_H", "EyeR_V"};
    Expression* e[5];
    for (int i = 0; i < 5; ++i) {
        e[i] = tree->FindExpression(names[i]);
        Check(e[i] != 0, std::string("expression ") + names[i]);
    }
    if (failures != 0) return 1;
    for (int i = 0; i < 5; ++i) animator->BindExpression(e[i]);

    // Each eye expression maps the parameter p to the angle p / 2.
    IEyeTracking* eyes = IEyeTracking::Create();
    Check(eyes->SetAnimator(animator), "SetAnimator");
    Check(eyes->AddEye(e[1], e[2], animator->FindJoint("eye_l")) != 0, "left eye");
    Check(eyes->AddEye(e[3], e[4], animator->FindJoint("EYE_R")) != 0, "right eye");
    // Seen from the left eye at the origin the target lies 0.25 rad round z.
    const float a = 0.25f;
    const Math3D::Vec3 target = {10.0f, 10.0f * std::tan(a), 0.0f};
    eyes->SetTarget(&target);

    // At t = 50 the speech track holds "Smile" at 60 %, and the gaze track's
    // EYE_TRACKING curve at 100 % gives the eyes their full weight.
    float out[9];
    for (int frame = 0; frame < 2; ++frame) {
        Check(eyes->UpdateWithSequencer(sequencer, 50), "UpdateWithSequencer");
        Check(animator->ComputeVertices(out, 3), "ComputeVertices");
    }
    // Smile 0.6 contracts "smile" (0, 0, 0) -> (0, 0, 2) by 0.6: the vertex
    // at (0, -3, 1) moves by -0.6 * (0, 0, 2).
    CheckNear(out[0], 0.0f, "smile vertex x");
    CheckNear(out[1], -3.0f, "smile vertex y");
    CheckNear(out[2], 1.0f - 1.2f, "smile vertex z");
    // The left eye turns by 0.25 about z: (1, 0, 0) goes round the origin.
    CheckNear(out[3], std::cos(a), "left eye vertex x");
    CheckNear(out[4], std::sin(a), "left eye vertex y");
    CheckNear(out[5], 0.0f, "left eye vertex z");
    // The right eye sits at (0, 2, 0) and turns toward the same target.
    const float b = std::atan2(target.y - 2.0f, target.x);
    CheckNear(out[6], std::cos(b), "right eye vertex x");
    CheckNear(out[7], 2.0f + std::sin(b), "right eye vertex y");
    CheckNear(animator->FindJoint("Eye_L")->GetAngle1(), a, "left eye angle");

    // Without the tracking curve (after the clips end) the weight is 0 and
    // the eyes hold their pose.
    eyes->UpdateWithSequencer(sequencer, 500);
    CheckNear(animator->FindJoint("Eye_L")->GetAngle1(), a, "left eye holds at weight 0");

    eyes->Release();
    sequencer->Release();
    animator->UnbindAll();
    animator->Release();
    tree->Release();
    if (failures == 0) std::printf("end-to-end host test passed\n");
    return failures == 0 ? 0 : 1;
}
