/*
 * Checks how an animator gathers values for its muscles and joints and resolves them into one
 * result per channel. A test loads a small model, binds references to it, adds values under the
 * references' indexes and calls UpdateChannels before reading the muscle or joint. ResetFrame
 * empties what was gathered, so it comes before the values of a new frame. Override values are
 * gathered apart from plain ones and mixed in by a strength set beforehand. Custom values belong
 * to no muscle or joint and are read back through snapshots instead.
 */
#include <gtest/gtest.h>

#include "core/channel_refs.h"
#include "support/animator_fixture.h"

namespace Tavora {
namespace {

using namespace Testing;

// Gives five channels: one for each muscle and three for the joint's angles. The single vertex has
// no influences, as only the channels matter here.
ModelKit::ModelDesc TwoMusclesOneJoint() {
    ModelKit::ModelDesc d;
    d.muscles = {{"Smile"}, {"Frown"}};
    d.joints = {{"Head"}};
    d.skinVertices = {{0, {0, 0, 0}, {}}};
    return d;
}

// The tests declare this after the animator, so the references are destroyed first, while the
// animator still exists.
struct Refs {
    MuscleRef* smile = MuscleRefImpl::Create("smile");  // found ignoring case
    MuscleRef* frown = MuscleRefImpl::Create("FROWN");
    JointRef* head = JointRefImpl::Create("head");
    ~Refs() {
        smile->Destroy();
        frown->Destroy();
        head->Destroy();
    }
};

TEST(Channels, PlainContributionsResolveToTheirMagnitudeWeightedMean) {
    AnimatorPtr a = LoadAnimator(TwoMusclesOneJoint());
    Animator& animator = Impl(a);
    Refs refs;
    animator.BindMuscle(refs.smile);
    animator.BindMuscle(refs.frown);
    animator.BindJoint(refs.head);
    EXPECT_EQ(animator.GetBoundMuscle(refs.smile), a->GetMuscle(0));
    EXPECT_EQ(animator.GetBoundJoint(refs.head), a->GetJoint(0));

    a->ResetFrame();
    animator.AddValue(refs.smile->GetIndex(), 0.4f, 0);
    animator.AddValue(refs.smile->GetIndex(), -0.2f, 0);
    // A lone zero makes the sum of weights zero as well; the channel must then read 0.
    animator.AddValue(refs.frown->GetIndex(), 0.0f, 0);
    animator.AddValue(refs.head->GetIndex(), 0.3f, 2);  // the head's angle 3
    // The count covers all channels of the model, including the two joint angles that received
    // nothing.
    EXPECT_EQ(a->UpdateChannels(), 2 + 3);
    EXPECT_FLOAT_EQ(a->GetMuscle(0)->GetContraction(), 0.2f);
    EXPECT_EQ(a->GetMuscle(1)->GetContraction(), 0.0f);
    EXPECT_FLOAT_EQ(a->GetJoint(0)->GetAngle3(), 0.3f);
    EXPECT_EQ(a->GetJoint(0)->GetAngle1(), 0.0f);

    // Values keep gathering until the next reset.
    animator.AddValue(refs.smile->GetIndex(), 0.4f, 0);
    a->UpdateChannels();
    // Now 0.4, -0.2 and 0.4 are gathered: 0.28 over a weight sum of 1.0.
    EXPECT_FLOAT_EQ(a->GetMuscle(0)->GetContraction(), (0.16f - 0.04f + 0.16f) / 1.0f);
    a->ResetFrame();
    a->UpdateChannels();
    EXPECT_EQ(a->GetMuscle(0)->GetContraction(), 0.0f);
}

// The result goes from the plain value to the override value as the strength s grows: 0.5 * (1 -
// s) + 1.0 * s. With t = 0, s is 0.5 and the result 0.75.
TEST(Channels, OverridesMixInByTheirStrength) {
    AnimatorPtr a = LoadAnimator(TwoMusclesOneJoint());
    Animator& animator = Impl(a);
    Refs refs;
    animator.BindMuscle(refs.smile);
    struct Case {
        float t;  // parameter of the override application: strength (t + 1) / 2
        float expected;
    } cases[] = {{0.0f, 0.75f}, {1.0f, 1.0f}, {-1.0f, 0.5f}};
    for (const Case& c : cases) {
        a->ResetFrame();
        animator.AddValue(refs.smile->GetIndex(), 0.5f, 0);
        a->ApplyExpressionOverride(nullptr, c.t);  // sets the strength only
        EXPECT_FLOAT_EQ(animator.CurrentMix(), (c.t + 1) * 0.5f);
        animator.AddOverrideValue(refs.smile->GetIndex(), 1.0f, 0);
        a->UpdateChannels();
        EXPECT_FLOAT_EQ(a->GetMuscle(0)->GetContraction(), c.expected) << "t = " << c.t;
    }
    a->ApplyExpressionOverride(nullptr, 3.0f);
    EXPECT_FLOAT_EQ(animator.CurrentMix(), 2.0f);  // from the unclamped parameter

    // Clearing a channel drops both kinds of contribution.
    animator.AddValue(refs.smile->GetIndex(), 0.5f, 0);
    // The loop's last round left an override value on this channel, so a leftover of either kind
    // would show in the result.
    a->ClearMuscleChannel(a->GetMuscle(0));
    a->UpdateChannels();
    EXPECT_EQ(a->GetMuscle(0)->GetContraction(), 0.0f);
}

// Two binds of one reference need two unbinds before the muscle is let go.
TEST(Channels, BindsAreCounted) {
    AnimatorPtr a = LoadAnimator(TwoMusclesOneJoint());
    Animator& animator = Impl(a);
    Refs refs;
    animator.BindMuscle(refs.smile);
    animator.BindMuscle(refs.smile);
    EXPECT_EQ(animator.GetMuscleBindCount(refs.smile), 2);
    animator.UnbindMuscle(refs.smile);
    EXPECT_EQ(animator.GetMuscleBindCount(refs.smile), 1);
    EXPECT_NE(animator.GetBoundMuscle(refs.smile), nullptr);
    animator.UnbindMuscle(refs.smile);
    EXPECT_EQ(animator.GetBoundMuscle(refs.smile), nullptr);
    animator.UnbindMuscle(refs.smile);  // one unbind too many does nothing
    EXPECT_EQ(animator.GetMuscleBindCount(refs.smile), 0);

    // A name that resolves to nothing binds nothing; its values are dropped.
    MuscleRef* ghost = MuscleRefImpl::Create("ghost");
    animator.BindMuscle(ghost);
    EXPECT_EQ(animator.GetMuscleBindCount(ghost), 0);
    animator.AddValue(ghost->GetIndex(), 1.0f, 0);
    // The dropped value neither adds a channel nor stops the update.
    EXPECT_EQ(a->UpdateChannels(), 5);
    ghost->Destroy();

    // A load drops every binding.
    animator.BindMuscle(refs.smile);
    // The same model is loaded again, so the names would still resolve; the count drops to 0 all
    // the same, and callers have to bind anew after a load.
    const std::vector<unsigned char> image = ModelKit::Packed(TwoMusclesOneJoint());
    ASSERT_TRUE(a->LoadModelExact(image.data(), static_cast<int>(image.size())));
    EXPECT_EQ(animator.GetMuscleBindCount(refs.smile), 0);
}

// Needs a blending animator. The weight multiplies the resolved value: 0.8 at weight 0.5 gives
// 0.4.
TEST(Channels, BlendWeightScalesPlainAndOverrideValues) {
    AnimatorPtr a = LoadAnimator(TwoMusclesOneJoint(), LoadKind::Editing, /*blending=*/true);
    Animator& animator = Impl(a);
    Refs refs;
    animator.BindMuscle(refs.smile);
    struct Case {
        float weight, expected;
    } cases[] = {{0.5f, 0.4f}, {0.0f, 0.0f}, {1.0f, 0.8f}};
    for (const Case& c : cases) {
        a->SetBlendWeight(c.weight);
        a->ResetFrame();
        animator.AddValue(refs.smile->GetIndex(), 0.8f, 0);
        a->UpdateChannels();
        EXPECT_FLOAT_EQ(a->GetMuscle(0)->GetContraction(), c.expected) << "weight " << c.weight;
    }
    a->SetBlendWeight(0.5f);
    a->ResetFrame();
    // A parameter of 1 gives strength 1, so the override alone decides the result: 0.8 * 0.5 =
    // 0.4.
    a->ApplyExpressionOverride(nullptr, 1.0f);
    animator.AddOverrideValue(refs.smile->GetIndex(), 0.8f, 0);
    a->UpdateChannels();
    EXPECT_FLOAT_EQ(a->GetMuscle(0)->GetContraction(), 0.4f);
}

// Two references share one name in different case. Each keeps its own value, and a snapshot by
// name collects both.
TEST(Channels, CustomValuesAndSnapshots) {
    AnimatorPtr a = LoadAnimator(TwoMusclesOneJoint());
    Animator& animator = Impl(a);
    CustomRef* lower = CustomRefImpl::Create("viseme");
    CustomRef* upper = CustomRefImpl::Create("VISEME");
    animator.BindCustom(lower);
    animator.BindCustom(upper);

    animator.AddCustomValue(upper->GetIndex(), 0.7f);  // collection off: dropped
    EXPECT_EQ(a->SnapshotCustomValues("viseme"), -1);

    a->SetCustomCollection(true);
    animator.AddCustomValue(upper->GetIndex(), 0.7f);
    animator.AddCustomValue(lower->GetIndex(), 0.3f);
    const int handle = a->SnapshotCustomValues("Viseme");
    ASSERT_EQ(handle, 0);
    ASSERT_EQ(a->GetSnapshotSize(handle), 2);
    // Ascending reference index: the lower index first.
    const bool lowerFirst = lower->GetIndex() < upper->GetIndex();
    EXPECT_FLOAT_EQ(a->GetSnapshotValue(handle, 0), lowerFirst ? 0.3f : 0.7f);
    EXPECT_FLOAT_EQ(a->GetSnapshotValue(handle, 1), lowerFirst ? 0.7f : 0.3f);
    // Only positions 0 and 1 exist; -10 is the answer for a position past the end.
    EXPECT_EQ(a->GetSnapshotValue(handle, 2), -10.0f);
    EXPECT_EQ(a->SnapshotCustomValues("viseme"), 1);
    // A failed snapshot uses up no handle, which is why the next one that succeeds gets 2.
    EXPECT_EQ(a->SnapshotCustomValues("other"), -1);

    a->ClearSnapshots();
    EXPECT_EQ(a->GetSnapshotSize(0), 0);
    EXPECT_EQ(a->SnapshotCustomValues("viseme"), 2);  // handles go on after a clear

    a->ResetFrame();  // with collection on: values gone, handles restart
    EXPECT_EQ(a->SnapshotCustomValues("viseme"), -1);
    animator.AddCustomValue(lower->GetIndex(), 0.1f);
    EXPECT_EQ(a->SnapshotCustomValues("viseme"), 0);

    animator.UnbindCustom(lower);
    EXPECT_EQ(animator.GetCustomBindCount(lower), 0);
    lower->Destroy();
    upper->Destroy();
}

}  // namespace
}  // namespace Tavora
