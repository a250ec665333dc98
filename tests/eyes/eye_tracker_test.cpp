#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/expression_impl.h"
#include "support/animator_fixture.h"
#include "support/test_link.h"

namespace Tavora {
namespace {

using namespace Testing;

using TrackerPtr = Owned<IEyeTracking>;

// Two eye joints at the origin and at (0, 1, 0); each eye has an expression
// for its angle 1 and one for its angle 2, both mapping the parameter p to
// the angle p / 2 (first key -0.5, so the factor is 2).
struct EyeRig {
    AnimatorPtr animator;
    std::vector<std::unique_ptr<TestLink>> links;
    std::vector<ExpressionPtr> expressions;  // left 1, left 2, right 1, right 2

    EyeRig() {
        ModelKit::ModelDesc d;
        ModelKit::JointDesc left{"Eye_L"}, right{"Eye_R"};
        left.tag = 7;
        right.frame.m[10] = 1.0f;
        right.inverseFrame.m[10] = -1.0f;
        d.joints = {left, right};
        d.skinVertices = {{0, {0, 0, 0}, {}}};
        animator = LoadAnimator(d);
        const float xs[] = {-1, 0, 1}, ys[] = {-0.5f, 0, 0.5f};
        for (const char* joint : {"eye_l", "eye_r"}) {
            for (int angle : {TargetJointAngle1, TargetJointAngle2}) {
                expressions.emplace_back(CreateExpression(joint));
                links.push_back(TestLink::Joint(joint, angle));
                expressions.back()->AddLink(links.back().get());
                expressions.back()->SetLinkKeys(0, xs, ys, 3);
                animator->BindExpression(expressions.back().get());
            }
        }
    }
    Expression* E(int i) { return expressions[static_cast<size_t>(i)].get(); }
};

TrackerPtr MakeTracker(EyeRig& rig, int eyes) {
    TrackerPtr tracker(IEyeTracking::Create());
    tracker->SetAnimator(rig.animator.get());
    for (int e = 0; e < eyes; ++e) tracker->AddEye(rig.E(2 * e), rig.E(2 * e + 1), rig.animator->GetJoint(e));
    return tracker;
}

Math3D::Vec3 Toward(float angle, float y = 0) { return {10 * std::cos(angle), y + 10 * std::sin(angle), 0}; }

TEST(EyeTracker, WeightDecidesHowFarTheEyeTurns) {
    EyeRig rig;
    TrackerPtr tracker = MakeTracker(rig, 1);
    const Math3D::Vec3 target = Toward(0.3f);
    tracker->SetTarget(&target);
    Joint* eye = rig.animator->GetJoint(0);

    tracker->SetWeight(0.0f);
    ASSERT_TRUE(tracker->Update(nullptr));
    EXPECT_NEAR(eye->GetAngle1(), 0.0f, 1e-6f);

    tracker->SetWeight(0.5f);  // half way each frame, from the pose it has
    tracker->Update(nullptr);
    EXPECT_NEAR(eye->GetAngle1(), 0.15f, 1e-5f);
    tracker->Update(nullptr);
    EXPECT_NEAR(eye->GetAngle1(), 0.225f, 1e-5f);

    tracker->SetWeight(1.0f);
    tracker->Update(nullptr);
    EXPECT_NEAR(eye->GetAngle1(), 0.3f, 1e-5f);
    EXPECT_NEAR(eye->GetAngle2(), 0.0f, 1e-5f);

    // Straight above the eye the aim is undefined: the eye holds still.
    const Math3D::Vec3 above{0, 0, 5};
    tracker->SetTarget(&above);
    tracker->Update(nullptr);
    EXPECT_NEAR(eye->GetAngle1(), 0.3f, 1e-5f);
}

TEST(EyeTracker, AveragingPullsEnabledEyesTogether) {
    EyeRig rig;
    TrackerPtr tracker = MakeTracker(rig, 2);
    const Math3D::Vec3 left = Toward(0.2f), right = Toward(0.4f, 1);
    tracker->GetEye(0)->SetTarget(&left);
    tracker->GetEye(1)->SetTarget(&right);
    tracker->SetWeight(1.0f);
    tracker->SetAveraging(0.5f);
    tracker->Update(nullptr);
    EXPECT_NEAR(rig.animator->GetJoint(0)->GetAngle1(), 0.25f, 1e-5f);
    EXPECT_NEAR(rig.animator->GetJoint(1)->GetAngle1(), 0.35f, 1e-5f);

    // A disabled eye is driven on its own and not counted in the mean.
    rig.animator->GetJoint(0)->SetRotation(0, 0, 0);
    rig.animator->GetJoint(1)->SetRotation(0, 0, 0);
    tracker->GetEye(1)->SetEnabled(false);
    tracker->Update(nullptr);
    EXPECT_NEAR(rig.animator->GetJoint(0)->GetAngle1(), 0.2f, 1e-5f);
    EXPECT_NEAR(rig.animator->GetJoint(1)->GetAngle1(), 0.4f, 1e-5f);
}

// What the host applies in its part of the frame.
Expression* g_hostExpression = nullptr;

TEST(EyeTracker, UpdateRunsTheHostFrameBetweenResetAndUpdate) {
    EyeRig rig;
    TrackerPtr tracker = MakeTracker(rig, 1);
    static int calls;
    calls = 0;
    static IAnimator* seen;
    seen = nullptr;
    const Math3D::Vec3 target = Toward(0.1f);
    tracker->SetTarget(&target);
    tracker->SetWeight(1.0f);
    // The host drives the eye's own expression hard; during the frame it is
    // disabled, so only the eye's aim reaches the joint.
    g_hostExpression = rig.E(0);
    ASSERT_TRUE(tracker->Update([](IAnimator* a) {
        ++calls;
        seen = a;
        a->ApplyExpression(g_hostExpression, 1.0f);
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, rig.animator.get());
    EXPECT_NEAR(rig.animator->GetJoint(0)->GetAngle1(), 0.1f, 1e-5f);
    // The expressions are enabled again after the frame.
    EXPECT_TRUE(rig.E(0)->IsEnabled());
    EXPECT_TRUE(rig.E(1)->IsEnabled());
}

TEST(EyeTracker, EyesNeedAnAnimatorAndAJoint) {
    EyeRig rig;
    TrackerPtr tracker(IEyeTracking::Create());
    EXPECT_EQ(tracker->AddEye(rig.E(0), rig.E(1), rig.animator->GetJoint(0)), nullptr);
    EXPECT_FALSE(tracker->Update(nullptr));
    EXPECT_FALSE(tracker->SetAnimator(nullptr));
    ASSERT_TRUE(tracker->SetAnimator(rig.animator.get()));

    IEye* byTag = tracker->AddEyeByTag(rig.E(0), rig.E(1), 7);
    ASSERT_NE(byTag, nullptr);
    IEye* inert = tracker->AddEyeByTag(rig.E(2), rig.E(3), 99);  // no joint has tag 99
    ASSERT_NE(inert, nullptr);
    EXPECT_EQ(tracker->GetEyeCount(), 2);
    EXPECT_FALSE(inert->InitByTag(rig.E(2), rig.E(3), 99));
    const Math3D::Vec3 target = Toward(0.2f);
    tracker->SetTarget(&target);
    tracker->SetWeight(1.0f);
    EXPECT_TRUE(tracker->Update(nullptr));
    EXPECT_NEAR(rig.animator->GetJoint(0)->GetAngle1(), 0.2f, 1e-5f);
    EXPECT_NEAR(rig.animator->GetJoint(1)->GetAngle1(), 0.0f, 1e-6f);

    EXPECT_TRUE(tracker->RemoveEye(inert));
    EXPECT_FALSE(tracker->RemoveEye(inert));
    EXPECT_FALSE(tracker->RemoveEyeAt(5));
    EXPECT_EQ(tracker->GetEye(1), nullptr);
    tracker->ClearEyes();
    EXPECT_EQ(tracker->GetEyeCount(), 0);
    EXPECT_FALSE(tracker->UpdateWithSequencer(nullptr, 0));
}

}  // namespace
}  // namespace Tavora
