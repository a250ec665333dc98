/*
 * Checks the floats ComputeVertices writes into a caller's buffer, from the untouched rest pose up
 * to random poses compared with a reference computation. Most tests load a small described model
 * or a synthetic head, set contractions, joint rotations or a head transform directly, and fetch
 * the result through Frame, whose fill value shows which floats were left alone. The last test
 * drives the model through bound expressions instead and counts allocations, so it calls
 * ComputeVertices itself on a buffer made beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/expression_impl.h"
#include "support/allocation_counter.h"
#include "support/animator_fixture.h"
#include "support/test_link.h"
#include "support/vertex_oracle.h"

namespace Tavora {
namespace {

using namespace Testing;
using Math3D::kPi;

constexpr std::uint32_t kWideInfluences = 2;  // stored weights, no falloff curves

// One vertex pulled by one muscle from (0, 0, 0) to (0, 0, 2), and one
// static vertex.
ModelKit::ModelDesc OneMuscleVertex() {
    ModelKit::ModelDesc d;
    d.flags = kWideInfluences;
    d.muscles = {{"m", {0, 0, 0}, {0, 0, 2}}};
    d.skinVertices = {{0, {1, 1, 1}, {{0, 1.0f, 1.0f}}}};
    d.staticVertices = {{1, {5, 5, 5}}};
    return d;
}

// Stride is the distance in floats from one output vertex to the next, and the buffer has room for
// static vertices even while static output is off. Floats that still hold the fill value
// afterwards were not written.
std::vector<float> Frame(IAnimator& a, int stride, float fill = -7.0f) {
    std::vector<float> out(static_cast<size_t>(stride) * a.GetVertexCount(), fill);
    EXPECT_TRUE(a.ComputeVertices(out.data(), stride));
    return out;
}

TEST(Frame, RestPoseRightAfterALoad) {
    for (LoadKind kind : {LoadKind::Editing, LoadKind::Playback}) {
        AnimatorPtr a = LoadAnimator(ModelKit::SyntheticHead(300, 3, 8, 3), kind);
        const std::vector<float> out = Frame(*a, 3);
        const Model& model = Impl(a).model();
        for (const SkinVertex& v : model.skinVertices) {
            // Outputs are placed by outputIndex, not by a vertex's position in the model's array,
            // so the lookup has to go through it.
            EXPECT_NEAR(out[3 * v.outputIndex], v.rest.x, 1e-5f);
            EXPECT_NEAR(out[3 * v.outputIndex + 1], v.rest.y, 1e-5f);
            EXPECT_NEAR(out[3 * v.outputIndex + 2], v.rest.z, 1e-5f);
        }
    }
}

TEST(Frame, OneInfluenceMovesAlongThePull) {
    AnimatorPtr a = LoadAnimator(OneMuscleVertex());
    // The pull is half the muscle's length of 2, so z drops from 1 to 0; x and y stay because the
    // muscle has no extent along them.
    a->GetMuscle(0)->SetContraction(0.5f);
    const std::vector<float> out = Frame(*a, 3);
    EXPECT_FLOAT_EQ(out[0], 1);
    EXPECT_FLOAT_EQ(out[1], 1);
    EXPECT_FLOAT_EQ(out[2], 0);  // moved by (0, 0, -1)
}

TEST(Frame, StrideAndStaticOutputAndHeadTransform) {
    AnimatorPtr a = LoadAnimator(OneMuscleVertex());
    std::vector<float> out = Frame(*a, 8);
    // With stride 8 the skinned vertex fills floats 0 to 2 and the static vertex starts at float
    // 8. Floats 3 to 7 and 11 to 15 are gaps that must keep the fill.
    for (int i = 3; i < 8; ++i) EXPECT_EQ(out[i], -7.0f) << "float " << i << " belongs to the host";
    EXPECT_EQ(out[8], -7.0f);  // static output off: the static vertex is left alone

    a->SetStaticOutput(true);
    out = Frame(*a, 8);
    EXPECT_EQ(out[8], 5.0f);
    EXPECT_EQ(out[10], 5.0f);
    for (int i = 11; i < 16; ++i) EXPECT_EQ(out[i], -7.0f);

    // Three identity rows followed by the translation row (1, 2, 3). The skinned vertex goes from
    // (1, 1, 1) to (2, 3, 4) and the static one from (5, 5, 5) to (6, 7, 8), as static output is
    // still on.
    const float shift[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};
    a->SetHeadTransform(shift, Math3D::MatrixFormat4x3);
    out = Frame(*a, 3);
    EXPECT_FLOAT_EQ(out[0], 2);
    EXPECT_FLOAT_EQ(out[1], 3);
    EXPECT_FLOAT_EQ(out[2], 4);
    EXPECT_FLOAT_EQ(out[3], 6);
    EXPECT_FLOAT_EQ(out[5], 8);

    // A null matrix switches the head transform off again, which brings x back from 2 to 1.
    a->SetHeadTransform(nullptr, 0);
    out = Frame(*a, 3);
    EXPECT_FLOAT_EQ(out[0], 1);
}

TEST(Frame, JointGroupsBlendHalfway) {
    ModelKit::ModelDesc d;
    d.flags = kWideInfluences;
    d.muscles = {{"free", {0, 0, 0}, {0, 0, 1}}, {"carried", {0, 0, 0}, {0, 0, 1}}};
    d.joints = {{"j"}};
    d.joints[0].muscles = {1};
    // Both influences are equally strong and neither muscle contracts, so only the joint matters.
    // The free half stays at (1, 0, 0), the carried half turns to (0, 1, 0), and their mean is
    // (0.5, 0.5, 0).
    d.skinVertices = {{0, {1, 0, 0}, {{0, 1.0f, 1.0f}, {1, 1.0f, 1.0f}}}};
    AnimatorPtr a = LoadAnimator(d);
    a->GetJoint(0)->SetRotation(kPi / 2, 0, 0);  // (1, 0, 0) turns to (0, 1, 0)
    const std::vector<float> out = Frame(*a, 3);
    EXPECT_NEAR(out[0], 0.5f, 1e-6f);
    EXPECT_NEAR(out[1], 0.5f, 1e-6f);
    EXPECT_NEAR(out[2], 0.0f, 1e-6f);
}

TEST(Frame, MatchesThePlainComputationOnRandomPoses) {
    // One generator with a fixed seed runs through all six combinations, so each gets its own pose
    // and a rerun repeats them.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> contraction(-1.0f, 1.0f), angle(-0.6f, 0.6f);
    for (LoadKind kind : {LoadKind::Editing, LoadKind::Playback}) {
        for (int influences : {1, 2, 4}) {
            AnimatorPtr a = LoadAnimator(ModelKit::SyntheticHead(2000, influences, 12, 4), kind);
            for (int i = 0; i < a->GetMuscleCount(); ++i) a->GetMuscle(i)->SetContraction(contraction(random));
            for (int j = 0; j < a->GetJointCount(); ++j)
                a->GetJoint(j)->SetRotation(angle(random), angle(random), angle(random));
            // Rows act on row vectors: x goes to y and y to -x, a quarter turn about z. The same
            // nine values fill the first three rows of the oracle's matrix below, whose
            // translation stays zero.
            const float shift[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
            a->SetHeadTransform(shift, Math3D::MatrixFormat3x3);
            const std::vector<float> out = Frame(*a, 3);
            Math3D::Matrix43 head = Math3D::Identity43();
            for (int k = 0; k < 9; ++k) head.m[k] = shift[k];
            const std::vector<float> expected = OracleVertices(Impl(a), false, &head, -7.0f);
            ASSERT_EQ(out.size(), expected.size());
            // The tolerance grows with the coordinate: 2e-6 near zero, 4e-6 at a value of 1. The
            // oracle receives the same fill, so floats neither side writes compare equal.
            for (size_t k = 0; k < out.size(); ++k)
                ASSERT_NEAR(out[k], expected[k], 2e-6f * (1 + std::fabs(expected[k])))
                    << "float " << k << ", " << influences << " influences";
        }
    }
}

TEST(Frame, AWholeFrameAllocatesNothing) {
    AnimatorPtr a = LoadAnimator(ModelKit::SyntheticHead(1000, 4, 12, 4), LoadKind::Playback);
    // A dozen expressions over the muscles and joints, bound once.
    std::vector<std::unique_ptr<TestLink>> links;
    // Expressions are handed raw link pointers. Growing the links vector moves only the owning
    // pointers, and since links is declared first, it is destroyed after the expressions that
    // refer to its elements.
    std::vector<ExpressionPtr> expressions;
    const float xs[] = {-1, 0, 1}, ys[] = {-0.5f, 0, 0.5f};
    for (int e = 0; e < 12; ++e) {
        expressions.emplace_back(CreateExpression(("e" + std::to_string(e)).c_str()));
        links.push_back(TestLink::Muscle(("muscle_" + std::to_string(e)).c_str()));
        expressions.back()->AddLink(links.back().get());
        links.push_back(TestLink::Joint(("joint_" + std::to_string(e % 4)).c_str(), 1 + e % 3));
        expressions.back()->AddLink(links.back().get());
        for (int k = 0; k < 2; ++k) expressions.back()->SetLinkKeys(k, xs, ys, 3);
        a->BindExpression(expressions.back().get());
    }
    std::vector<float> out(3 * static_cast<size_t>(a->GetVertexCount()));
    a->SetStaticOutput(true);
    a->ComputeVertices(out.data(), 3);  // the first frame may size its work arrays

    // Everything that may allocate during setup, binding and buffer creation included, lies before
    // this reading. The span then covers reset, twelve expressions at intensities from -0.5 to
    // 0.6, one override, the channel update and the vertices.
    const long before = AllocationCount();
    a->ResetFrame();
    for (size_t e = 0; e < expressions.size(); ++e)
        a->ApplyExpression(expressions[e].get(), 0.1f * static_cast<float>(e) - 0.5f);
    a->ApplyExpressionOverride(expressions[0].get(), 0.3f);
    a->UpdateChannels();
    a->ComputeVertices(out.data(), 3);
    EXPECT_EQ(AllocationCount() - before, 0);
    EXPECT_NE(a->GetMuscle(0)->GetContraction(), 0.0f);  // the frame did drive the model
}

}  // namespace
}  // namespace Tavora
