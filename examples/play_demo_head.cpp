// A complete host of the engine: loads the demo head's model, expression
// library and sequence from a folder, binds the expressions, sets up both
// eyes with a target, plays the sequence at 30 frames per second into a
// vertex buffer and releases everything in order. It uses only the public
// header and the shared library.
//
//   play_demo_head FOLDER    (FOLDER holds demo-head.model, demo.tree and
//                             demo.sequence: tavora demo writes them, and an
//                             installed library has them in share/tavora)
//
// It prints what moved and exits 1 when something could not be loaded or
// nothing moved.
#include <tavora/tavora.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == 0) return bytes;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "play_demo_head: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    using namespace Tavora;

    // The model: a model image in memory. The animator copies what it needs.
    const std::vector<unsigned char> image = ReadFile(folder + "/demo-head.model");
    IAnimator* animator = IAnimator::Create();
    if (animator == 0) return Fail("out of memory");
    if (image.empty() || !animator->LoadModel(&image[0], static_cast<int>(image.size()))) {
        animator->Release();
        return Fail("cannot load " + folder + "/demo-head.model");
    }
    // Without this the vertices no muscle or joint moves are never written.
    animator->SetStaticOutput(true);

    // The expression library and the sequence, which drives the library's
    // expressions by name once it is given the tree.
    IMMTree* tree = IMMTree::Create();
    ISequencer* sequencer = ISequencer::Create();
    IEyeTracking* eyes = IEyeTracking::Create();
    int status = 0;
    if (tree == 0 || sequencer == 0 || eyes == 0) {
        status = Fail("out of memory");
    } else if (!tree->LoadFile((folder + "/demo.tree").c_str())) {
        status = Fail("cannot load " + folder + "/demo.tree");
    } else if (!sequencer->LoadFile((folder + "/demo.sequence").c_str())) {
        status = Fail("cannot load " + folder + "/demo.sequence");
    }

    // Every expression the host or the sequence applies must be bound to the
    // animator first, or it moves nothing. Tree names match exactly.
    const char* const names[] = {"aa",        "E",        "ih",         "oh",        "ou",        "PP",
                                 "FF",        "SS",       "Smile",      "Blink",     "BrowRaise", "HeadTurn",
                                 "HeadNod",   "EyeL_Turn", "EyeL_Pitch", "EyeR_Turn", "EyeR_Pitch"};
    const int nameCount = static_cast<int>(sizeof names / sizeof names[0]);
    std::vector<Expression*> expressions;
    for (int i = 0; status == 0 && i < nameCount; ++i) {
        Expression* e = tree->FindExpression(names[i]);
        if (e == 0) status = Fail(std::string("no expression ") + names[i] + " in demo.tree");
        expressions.push_back(e);
    }
    if (status == 0) {
        for (size_t i = 0; i < expressions.size(); ++i) animator->BindExpression(expressions[i]);
        sequencer->SetTree(tree);

        // Both eyes: each turns through its angle-1 (about Z) and angle-2
        // (about Y) expressions. Joint names ignore case. The sequence's
        // EYE_TRACKING curve weights the eyes; averaging 0.5 keeps the two
        // gazes close (the default, 0, lets each eye aim on its own).
        eyes->SetAnimator(animator);
        IEye* left = eyes->AddEye(expressions[13], expressions[14], animator->FindJoint("Eye_L"));
        IEye* right = eyes->AddEye(expressions[15], expressions[16], animator->FindJoint("Eye_R"));
        if (left == 0 || right == 0) status = Fail("the model has no joints Eye_L and Eye_R");
        eyes->SetAveraging(0.5f);
    }

    if (status == 0) {
        // The demo head is in centimetres, looks along +X with +Y to its left
        // and +Z up; its sequence counts milliseconds.
        const int n = animator->GetVertexCount();
        std::vector<float> rest(3 * static_cast<size_t>(n)), vertices(3 * static_cast<size_t>(n));
        animator->ComputeVertices(&rest[0], 3);
        const uint32_t length = sequencer->GetLength();
        int frames = 0;
        float moved = 0;
        float eyeTurn = 0;
        for (uint32_t t = 0; t < length; t = static_cast<uint32_t>((frames * 1000.0) / 30.0)) {
            // A target 45 cm in front of the face that drifts to the left.
            const Math3D::Vec3 target = {45.0f, 20.0f * static_cast<float>(t) / static_cast<float>(length), 3.0f};
            eyes->SetTarget(&target);
            // Resets the frame, applies the sequence at t, aims the eyes and
            // updates the channels.
            eyes->UpdateWithSequencer(sequencer, t);
            animator->ComputeVertices(&vertices[0], 3);
            for (int i = 0; i < 3 * n; ++i) moved = std::max(moved, std::fabs(vertices[i] - rest[i]));
            eyeTurn = std::max(eyeTurn, std::fabs(animator->FindJoint("Eye_L")->GetAngle1()));
            ++frames;
        }
        std::printf("%d vertices, %d frames over %u ms\n", n, frames, length);
        std::printf("largest vertex movement %.2f cm, largest eye turn %.2f rad\n", moved, eyeTurn);
        if (frames == 0 || !(moved > 0.5f) || !(eyeTurn > 0.05f)) status = Fail("the head did not move");
    }

    // Release order: the eyes and the sequencer hold pointers into the
    // animator and the tree, so they go first; the animator keeps no pointer
    // into the tree, UnbindAll only clears its bindings for another library.
    if (eyes != 0) eyes->Release();
    if (sequencer != 0) sequencer->Release();
    animator->UnbindAll();
    if (tree != 0) tree->Release();
    animator->Release();
    return status;
}
