/*
 * Exercises joints and muscles on their own, with no model around them. A joint takes its angles,
 * frames and parent first; a pass then clears the marks of all joints before updating any, after
 * which the world matrices can be read. A muscle goes through a similar sequence: set its ends,
 * call UpdateGeometry, set the contraction, call UpdatePull, then read the pull. The pull is the
 * direction from origin to insertion, times length and contraction, with the sign reversed, and an
 * owning joint turns it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/joint_impl.h"
#include "model/muscle_impl.h"

namespace Tavora {
namespace {

using namespace Math3D;

// Multiplies a row vector by a 16-element matrix with its translation in elements 12 to 14.
// Writing it out here checks the getters' layout independently of TransformPoint.
Vec3 Through(const float* m16, Vec3 p) {
    return {p.x * m16[0] + p.y * m16[4] + p.z * m16[8] + m16[12],
            p.x * m16[1] + p.y * m16[5] + p.z * m16[9] + m16[13],
            p.x * m16[2] + p.y * m16[6] + p.z * m16[10] + m16[14]};
}

void ExpectVec(Vec3 v, float x, float y, float z, float tolerance = 1e-6f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

TEST(Joint, RotationAnglesTurnAboutZThenYThenX) {
    JointImpl joint;
    joint.SetRotation(0, 0, 0);
    const float* local = joint.GetLocalMatrix();
    // In a 4x4 array the indices divisible by 5 (0, 5, 10, 15) are the diagonal.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(local[i], (i % 5 == 0) ? 1.0f : 0.0f);

    joint.SetRotation(kPi / 2, 0, 0);  // about Z
    ExpectVec(Through(joint.GetLocalMatrix(), {1, 0, 0}), 0, 1, 0);
    joint.SetRotation(0, kPi / 2, 0);  // about Y
    ExpectVec(Through(joint.GetLocalMatrix(), {1, 0, 0}), 0, 0, -1);
    joint.SetRotation(0, 0, kPi / 2);  // about X
    ExpectVec(Through(joint.GetLocalMatrix(), {0, 1, 0}), 0, 0, 1);
    // a3 is applied first, then a2, then a1.
    joint.SetRotation(kPi / 2, 0, kPi / 2);
    // About X, (0, 1, 0) goes to (0, 0, 1), which the turn about Z leaves alone. (0, 0, 1) goes to
    // (0, -1, 0) and then, about Z, to (1, 0, 0). In the opposite order the first point would end
    // at (-1, 0, 0).
    ExpectVec(Through(joint.GetLocalMatrix(), {0, 1, 0}), 0, 0, 1);
    ExpectVec(Through(joint.GetLocalMatrix(), {0, 0, 1}), 1, 0, 0);
    EXPECT_FLOAT_EQ(joint.GetAngle1(), kPi / 2);
    EXPECT_FLOAT_EQ(joint.GetAngle3(), kPi / 2);
}

TEST(Joint, NegativeTagInvertsTheRotation) {
    Matrix43 frame = Identity43();
    SetRow(frame, 3, {1, 2, 3});
    JointImpl inverted, plain;
    inverted.SetTag(-1);
    // Both joints share a frame away from the origin, so the comparison covers the translation of
    // the composites as well as their rotation.
    inverted.SetFrames(frame, RigidInverse(frame));
    plain.SetFrames(frame, RigidInverse(frame));
    inverted.SetRotation(0.3f, 0, 0);
    plain.SetRotation(-0.3f, 0, 0);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(inverted.Composite().m[i], plain.Composite().m[i], 1e-6f);
}

TEST(Joint, UpdatePassPutsParentsFirstWhateverTheOrder) {
    // The child comes first in the array, as an image may store it.
    std::vector<JointImpl> joints(2);
    JointImpl& child = joints[0];
    JointImpl& parent = joints[1];
    Matrix43 shift = Identity43();
    SetRow(shift, 3, {0, 5, 0});
    parent.SetFrames(shift, RigidInverse(shift));
    parent.SetRotation(kPi / 2, 0, 0);
    child.SetParent(&parent);
    // All marks are cleared before the first update, because updating the child, which comes
    // first, already has to settle its parent.
    for (auto& j : joints) j.ClearUpdated();
    for (auto& j : joints) j.Update();
    // The parent turns (1, 0, 0) about (0, 5, 0); the child, at rest, follows.
    const Vec3 p = TransformPoint({1, 0, 0}, child.World());
    // Relative to the pivot (0, 5, 0) the point is (1, -5, 0); a quarter turn makes it (5, 1, 0),
    // and adding the pivot back gives (5, 6, 0).
    ExpectVec(p, 5, 6, 0, 1e-5f);
    const Vec3 pivot = TransformPoint({0, 0, 0}, child.PivotWorld());
    ExpectVec(pivot, 5, 5, 0, 1e-5f);
}

// A chain as deep as a few megabytes of image can make, stored deepest
// first: the pass must neither recurse that deep nor lose a link.
TEST(Joint, UpdatePassWalksDeepChainsAndKeepsTheirLinks) {
    constexpr int kDepth = 100000;
    std::vector<JointImpl> joints(kDepth);
    Matrix43 step = Identity43();
    SetRow(step, 3, {0, 0, 1});
    for (int i = 0; i < kDepth; ++i) {
        // The second frame is the identity, not the inverse of step, so the shift does not cancel
        // and each joint adds 1 in z. Whole numbers up to 100000 are exact in a float, so the sums
        // below can be compared with equality.
        joints[static_cast<size_t>(i)].SetFrames(step, Identity43());
        if (i + 1 < kDepth) joints[static_cast<size_t>(i)].SetParent(&joints[static_cast<size_t>(i) + 1]);
    }
    for (auto& j : joints) j.ClearUpdated();
    for (auto& j : joints) j.Update();
    EXPECT_EQ(TransformPoint({0, 0, 0}, joints[0].World()).z, static_cast<float>(kDepth));
    EXPECT_EQ(TransformPoint({0, 0, 0}, joints[0].PivotWorld()).z, static_cast<float>(kDepth));
    for (int i = 0; i + 1 < kDepth; i += 9973) EXPECT_EQ(joints[static_cast<size_t>(i)].GetParent(), &joints[static_cast<size_t>(i) + 1]);
    EXPECT_EQ(joints.back().GetParent(), nullptr);
}

TEST(Joint, UpdatePassEndsOnALoopAndRestoresIt) {
    std::vector<JointImpl> joints(3);
    // Makes a ring, 0 to 1 to 2 to 0, with no root to stop at. The test asks only that Update
    // returns and the links survive; no matrix is checked.
    for (size_t i = 0; i < 3; ++i) joints[i].SetParent(&joints[(i + 1) % 3]);
    for (auto& j : joints) j.ClearUpdated();
    for (auto& j : joints) j.Update();
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(joints[i].GetParent(), &joints[(i + 1) % 3]);
}

TEST(Joint, MatrixGettersShareOneBufferEach) {
    JointImpl a, b;
    a.SetRotation(0.5f, 0, 0);
    const float* first = a.GetLocalMatrix();
    const float value = first[1];
    EXPECT_NE(value, 0.0f);
    // A returned pointer holds its values only until the same getter is called on any joint, so
    // callers must copy what they want to keep. The world getter has a buffer of its own.
    const float* second = b.GetLocalMatrix();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[1], 0.0f);  // overwritten by the second call
    EXPECT_NE(a.GetWorldMatrix(), first);
}

TEST(Joint, SetLocalMatrixIgnoresTranslationAndRejectsBadFormats) {
    JointImpl joint;
    joint.SetRotation(0.2f, 0.1f, 0.4f);
    const float m12[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 7};
    joint.SetLocalMatrix(m12, MatrixFormat4x3);
    const float* local = joint.GetLocalMatrix();
    EXPECT_EQ(local[12], 0);
    EXPECT_EQ(local[13], 0);
    EXPECT_EQ(local[14], 0);
    EXPECT_EQ(local[1], 1);
    EXPECT_FLOAT_EQ(joint.GetAngle1(), 0.2f);  // angles are left alone
    EXPECT_THROW(joint.SetLocalMatrix(m12, 7), InvalidParamException);
    EXPECT_EQ(joint.GetLocalMatrix()[1], 1);
}

TEST(Muscle, PullFollowsContraction) {
    MuscleImpl muscle;
    muscle.SetOrigin({0, 0, 0});
    muscle.SetInsertion({0, 0, 2});
    muscle.UpdateGeometry();
    EXPECT_FLOAT_EQ(muscle.GetLength(), 2);

    muscle.SetContraction(0.5f);
    muscle.UpdatePull();
    ExpectVec(*muscle.GetPull(), 0, 0, -1);
    ExpectVec(*muscle.GetInversePull(), 0, 0, -1);

    muscle.SetContraction(-1);
    muscle.UpdatePull();
    // Here the pull has length 2. The inverse pull is the pull divided by its squared length, 2 /
    // 4 = 0.5, and ComputePull returns the reciprocal of that square, 1 / 4.
    ExpectVec(*muscle.GetPull(), 0, 0, 2);
    ExpectVec(*muscle.GetInversePull(), 0, 0, 0.5f);
    EXPECT_FLOAT_EQ(muscle.ComputePull(), 0.25f);

    muscle.SetContraction(0);
    // A zero pull has no reciprocal: ComputePull returns 1e20 instead, and the inverse pull
    // becomes zero rather than infinite.
    EXPECT_EQ(muscle.ComputePull(), 1e20f);
    muscle.UpdatePull();
    ExpectVec(*muscle.GetInversePull(), 0, 0, 0);
}

TEST(Muscle, OwnerTurnsThePullButDoesNotMoveIt) {
    JointImpl owner;
    Matrix43 frame = Identity43();
    SetRow(frame, 3, {10, 10, 10});
    owner.SetFrames(frame, RigidInverse(frame));
    owner.SetRotation(kPi / 2, 0, 0);
    // The owner must be updated before UpdatePull reads its matrix. The pull (-1, 0, 0) is turned
    // as a direction to (0, -1, 0); treated as a point it would also be shifted by 20 in x.
    owner.Update();
    MuscleImpl muscle;
    muscle.SetInsertion({1, 0, 0});
    muscle.UpdateGeometry();
    muscle.SetOwner(&owner);
    muscle.SetContraction(1);
    muscle.UpdatePull();
    ExpectVec(*muscle.GetPull(), 0, -1, 0);
}

TEST(Muscle, ZeroLengthKeepsItsDirectionAndHasNoInverseLength) {
    MuscleImpl muscle;
    muscle.SetInsertion({3, 0, 0});
    muscle.UpdateGeometry();
    muscle.SetInsertion({0, 0, 0});
    muscle.UpdateGeometry();
    // The muscle had length 3 before, so both values must be recomputed, and the inverse length is
    // 0 rather than a division by zero.
    EXPECT_EQ(muscle.InverseLength(), 0);
    EXPECT_EQ(muscle.GetLength(), 0);
}

TEST(Muscle, CopyCarriesContractionAndFalloff) {
    MuscleImpl muscle;
    muscle.SetInsertion({0, 4, 0});
    muscle.UpdateGeometry();
    const float xs[] = {0, 1, 2}, ys[] = {1, 0.5f, 0};
    ASSERT_TRUE(muscle.SetFalloffKeys(xs, ys, 3));
    muscle.SetContraction(0.25f);
    MuscleImpl copy(muscle);
    EXPECT_EQ(copy.GetContraction(), 0.25f);
    // UpdateGeometry is not called on the copy, so length and direction must have been copied too:
    // 0.25 * 4 = 1.
    copy.UpdatePull();
    ExpectVec(*copy.GetPull(), 0, -1, 0);
    float kx[3], ky[3];
    EXPECT_EQ(copy.GetFalloffKeys(kx, ky), 3);
    EXPECT_EQ(ky[1], 0.5f);
    // Null arrays ask for the count alone, which lets a caller size its buffers first.
    EXPECT_EQ(copy.GetFalloffKeys(nullptr, nullptr), 3);
}

}  // namespace
}  // namespace Tavora
