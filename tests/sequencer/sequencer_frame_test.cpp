// A whole frame: a sequence bound to an item tree drives an animator's
// muscles through the tree's expressions.
#include <gtest/gtest.h>

#include "sequencer_fixture.h"
#include "support/animator_fixture.h"
#include "tree/tree_fixture.h"

namespace Tavora {
namespace {

using Testing::NewCurve;
using Testing::NewTrack;

// Three muscles; "smile" drives zyg and orbic, "frown" drives frontalis and
// orbic, each through the identity curve.
struct Face {
    Face() {
        ModelKit::ModelDesc model = ModelKit::SmallestModel();
        model.muscles.clear();
        for (const char* name : {"zyg", "frontalis", "orbic"}) model.muscles.push_back({name});
        animator = Testing::LoadAnimator(model);
        IMMItem* root = Testing::Link(tree.get(), nullptr, "face", SharedExpression);
        IMMItem* smile = Testing::Link(tree.get(), root, "smile", SharedExpression);
        IMMItem* frown = Testing::Link(tree.get(), root, "frown", SharedExpression);
        Testing::Link(tree.get(), smile, "zyg", MuscleItem);
        Testing::Link(tree.get(), smile, "orbic", MuscleItem);
        Testing::Link(tree.get(), frown, "frontalis", MuscleItem);
        Testing::Link(tree.get(), frown, "orbic", MuscleItem);
        animator->BindExpression(tree->FindExpression("smile"));
        animator->BindExpression(tree->FindExpression("frown"));
    }

    float Contraction(const char* muscle) { return animator->FindMuscle(muscle)->GetContraction(); }

    Testing::TreePtr tree = Testing::NewTree();
    Testing::AnimatorPtr animator;
};

TEST(SequencerFrame, ApplyGivesTheContractionsTheCurvesPrescribe) {
    Face face;
    Testing::SequencerPtr s = Testing::NewSequencer();
    // Track 1: smile ramps from 0 to 100 % over [0, 100), then frown holds
    // 40 % over [100, 200). Track 2: frown holds 60 % over [0, 100) as an
    // override, then smile holds 20 % over [150, 200).
    IClip* ramp = NewCurve("smile", 0, 100);
    const float xs[3] = {0.0f, 0.5f, 1.0f};
    const float ys[3] = {0.0f, 50.0f, 100.0f};
    ramp->SetPoints(3, xs, ys);
    IClip* held = NewCurve("frown", 0, 100, 60.0f);
    held->SetFlags(ClipOverrideFlag);
    s->InsertTrackAfter(NewTrack("one", {ramp, NewCurve("frown", 100, 100, 40.0f)}), nullptr);
    s->InsertTrackAfter(NewTrack("two", {held, NewCurve("smile", 150, 50, 20.0f)}), nullptr);
    ASSERT_EQ(s->SetTree(face.tree.get()), nullptr);
    ASSERT_EQ(s->GetLength(), 200u);

    // Plain values of one expression on a channel average weighted by their
    // size; an override of v mixes in with the strength (v + 1) / 2.
    const float overrideMix = (0.6f + 1.0f) / 2.0f;
    struct Frame {
        std::uint32_t t;
        float zyg, frontalis, orbic;
    };
    const Frame frames[] = {
        {25, 0.25f, 0.6f * overrideMix, 0.25f * (1 - overrideMix) + 0.6f * overrideMix},
        {50, 0.5f, 0.6f * overrideMix, 0.5f * (1 - overrideMix) + 0.6f * overrideMix},
        {120, 0.0f, 0.4f, 0.4f},
        {175, 0.2f, 0.4f, (0.4f * 0.4f + 0.2f * 0.2f) / (0.4f + 0.2f)},
        {200, 0.0f, 0.0f, 0.0f},
    };
    for (const Frame& f : frames) {
        face.animator->ResetFrame();
        EXPECT_EQ(s->Apply(face.animator.get(), f.t), 0);
        face.animator->UpdateChannels();
        EXPECT_NEAR(face.Contraction("zyg"), f.zyg, 1e-5f) << f.t;
        EXPECT_NEAR(face.Contraction("frontalis"), f.frontalis, 1e-5f) << f.t;
        EXPECT_NEAR(face.Contraction("orbic"), f.orbic, 1e-5f) << f.t;
    }
}

TEST(SequencerFrame, BindingFollowsTheTreeAndSurvivesLoads) {
    Face face;
    Testing::SequencerPtr s = Testing::NewSequencer();
    s->InsertTrackAfter(NewTrack("one", {NewCurve("smile", 0, 10), NewCurve("nobody", 10, 10)}), nullptr);
    const CurveFn countUnbound = [](ISequencer*, const char*, int32_t, void*) { return 0; };
    const TargetFn countBound = [](ISequencer*, Expression*, int32_t, void*) { return 0; };
    s->SetTree(face.tree.get());
    EXPECT_EQ(s->EnumBoundCurves(countBound, nullptr), 1);
    EXPECT_EQ(s->EnumUnboundCurves(countUnbound, nullptr), 1);
    EXPECT_EQ(s->GetTrack(0)->ClipAt(0)->GetBoundItem(), face.tree->FindItem("smile", 1));
    Expression* seen = nullptr;
    EXPECT_EQ(s->EnumTargetValues(5, [](ISequencer*, Expression* e, float, int, int32_t, void* user) {
        *static_cast<Expression**>(user) = e;
        return 0;
    }, &seen), 1);
    EXPECT_EQ(seen, face.tree->FindExpression("smile"));

    // A load into a bound sequencer binds the new clips.
    const std::vector<unsigned char> bytes = Testing::Save(s.get());
    ASSERT_TRUE(Testing::Load(s.get(), bytes));
    EXPECT_NE(s->GetTrack(0)->ClipAt(0)->GetBoundItem(), nullptr);
    EXPECT_EQ(s->SetTree(nullptr), face.tree.get());
    EXPECT_EQ(s->GetTrack(0)->ClipAt(0)->GetBoundItem(), nullptr);
}

}  // namespace
}  // namespace Tavora
