// Binding and the frames after it with each of their allocations failing in
// turn: a failed bind leaves no binding behind, a frame that cannot get its
// memory says so, nothing leaks, and the next frame is the frame that never
// failed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "api/sample_files.h"
#include "support/failure_injection.h"

namespace Tavora {
namespace {

using namespace Testing;

// The sample head with the sample library, and the sample sequence bound
// to it; an eye tracker drives the frames of the sequence.
struct Scene {
    Owned<IAnimator> animator{IAnimator::Create()};
    Owned<IMMTree> tree{IMMTree::Create()};
    Owned<ISequencer> sequencer{ISequencer::Create()};
    Owned<IEyeTracking> eyes{IEyeTracking::Create()};
    std::vector<float> out;

    explicit Scene(bool bound) {
        const Bytes image = ModelKit::Packed(SampleHead());
        const Bytes library = SampleLibrary(), sequence = SampleSequence();
        EXPECT_TRUE(animator->LoadModel(image.data(), static_cast<int>(image.size())));
        EXPECT_TRUE(tree->LoadBuffer(library.data(), static_cast<int>(library.size())));
        EXPECT_TRUE(sequencer->LoadBuffer(sequence.data(), static_cast<int>(sequence.size())));
        sequencer->Bind(tree.get());
        eyes->SetAnimator(animator.get());
        animator->SetCustomCollection(true);
        out.assign(3 * static_cast<size_t>(animator->GetVertexCount()), 0.0f);
        if (bound)
            for (const char* name : {"Smile", "Turn", "Both"}) EXPECT_GT(animator->BindExpression(Find(name)), 0);
    }
    Expression* Find(const char* name) { return tree->FindExpression(name); }
    // The number of bindings the library's references hold.
    int Bindings() {
        auto link = [&](const char* name, int key) { return dynamic_cast<TargetLink*>(tree->FindItem(name, key)); };
        auto* binder = dynamic_cast<IChannelBinder*>(animator.get());
        return binder->GetMuscleBindCount(link("muscle_0", MuscleItem)->GetMuscleRef()) +
               binder->GetMuscleBindCount(link("muscle_1", MuscleItem)->GetMuscleRef()) +
               binder->GetJointBindCount(link("joint_1", JointItem | 2 << 16)->GetJointRef()) +
               binder->GetCustomBindCount(link("Blink_Out", CustomItem)->GetCustomRef());
    }
};

std::unique_ptr<Scene> Bound() { return std::make_unique<Scene>(true); }

// One frame by hand: expressions, an override, the custom channel's
// snapshot; the snapshot handle rides in the result (-1 without memory).
struct FrameResult {
    bool computed;
    int snapshot;
};

FrameResult HandFrame(Scene& s) {
    IAnimator& a = *s.animator;
    a.ResetFrame();
    a.ApplyExpression(s.Find("Both"), 0.3f);
    a.ApplyExpression(s.Find("Turn"), -0.2f);
    a.ApplyExpressionOverride(s.Find("Smile"), 0.5f);
    a.UpdateChannels();
    const bool computed = a.ComputeVertices(s.out.data(), 3);
    return {computed, a.SnapshotCustomValues("Blink_Out")};
}

std::vector<float> Snapshot(IAnimator& a, int handle) {
    std::vector<float> values;
    for (int i = 0; i < a.GetSnapshotSize(handle); ++i) values.push_back(a.GetSnapshotValue(handle, i));
    return values;
}

TEST(FrameFailure, ABindThatFailsBindsNothing) {
    Scene reference(false);
    ASSERT_GT(reference.animator->BindExpression(reference.Find("Both")), 0);
    const int bindings = reference.Bindings();
    ASSERT_EQ(bindings, 4);
    HandFrame(reference);
    const std::vector<float> expected = reference.out;

    FailEachAllocation([] { return std::make_unique<Scene>(false); },
                       [](Scene& s) { return s.animator->BindExpression(s.Find("Both")); },
                       [&](Scene& s, int bound, long k) {
                           EXPECT_EQ(s.Bindings(), bound > 0 ? bindings : 0) << k;
                           if (bound == 0) ASSERT_GT(s.animator->BindExpression(s.Find("Both")), 0) << k;
                           EXPECT_EQ(s.Bindings(), bindings) << k;
                           HandFrame(s);
                           EXPECT_EQ(s.out, expected) << k;
                       });
}

TEST(FrameFailure, TheFirstFrameAfterBindingFailsCleanly) {
    Scene reference(true);
    const FrameResult first = HandFrame(reference);
    ASSERT_TRUE(first.computed);
    ASSERT_GE(first.snapshot, 0);
    const std::vector<float> expected = reference.out;
    const std::vector<float> custom = Snapshot(*reference.animator, first.snapshot);
    ASSERT_FALSE(custom.empty());

    FailEachAllocation(Bound, HandFrame, [&](Scene& s, FrameResult r, long k) {
        if (r.computed) EXPECT_EQ(s.out, expected) << "a frame that survived allocation " << k;
        if (r.snapshot >= 0) EXPECT_EQ(Snapshot(*s.animator, r.snapshot), custom) << k;
        const FrameResult again = HandFrame(s);
        ASSERT_TRUE(again.computed) << k;
        EXPECT_EQ(s.out, expected) << k;
        EXPECT_EQ(Snapshot(*s.animator, again.snapshot), custom) << k;
    });
}

// The sequence's frame through the eye tracker: the tracks build their
// lookup tables on the first frame, and do without them when they cannot.
TEST(FrameFailure, TheFirstSequenceFrameFailsCleanly) {
    auto frame = [](Scene& s) {
        return s.eyes->UpdateWithSequencer(s.sequencer.get(), 70) && s.animator->ComputeVertices(s.out.data(), 3);
    };
    Scene reference(true);
    ASSERT_TRUE(frame(reference));
    const std::vector<float> expected = reference.out;

    FailEachAllocation(Bound, frame, [&](Scene& s, bool computed, long k) {
        if (computed) EXPECT_EQ(s.out, expected) << "a frame that survived allocation " << k;
        ASSERT_TRUE(frame(s)) << k;
        EXPECT_EQ(s.out, expected) << k;
    });
}

}  // namespace
}  // namespace Tavora
