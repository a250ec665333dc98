/*
 * Pins down the row-vector convention of the matrix code: a point is a row multiplied from the
 * left, and a 4x3 matrix keeps its translation in the fourth row, elements 9 to 11. The helpers
 * build small translations and rotations whose effect can be worked out by hand, and the tests run
 * them through products, the rigid inverse and the host-format conversions. Comparison is exact
 * where values are copied or are small integers, and has a tolerance where rounding enters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/math3d_ops.h"

namespace Math3D {
namespace {

Matrix43 Translation(float x, float y, float z) {
    Matrix43 m = Identity43();
    SetRow(m, 3, {x, y, z});
    return m;
}

// Rotation about Z by a, row-vector convention: (1, 0, 0) goes to (cos a, sin a, 0).
Matrix43 RotationZ(float a) {
    Matrix43 m = Identity43();
    m.m[0] = std::cos(a);
    m.m[1] = std::sin(a);
    m.m[3] = -std::sin(a);
    m.m[4] = std::cos(a);
    return m;
}

void ExpectNear(const Matrix43& a, const Matrix43& b, float tolerance) {
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

TEST(Math3D, PointTakesTranslationDirectionDoesNot) {
    const Matrix43 m = Translation(10, 20, 30);
    const Vec3 p = TransformPoint({1, 2, 3}, m);
    EXPECT_EQ(p.x, 11);
    EXPECT_EQ(p.y, 22);
    EXPECT_EQ(p.z, 33);
    const Vec3 d = TransformDirection({1, 2, 3}, m);
    EXPECT_EQ(d.x, 1);
    EXPECT_EQ(d.y, 2);
    EXPECT_EQ(d.z, 3);
}

TEST(Math3D, ProductAppliesLeftFactorFirst) {
    const Matrix43 a = RotationZ(0.7f);
    const Matrix43 b = Translation(1, 2, 3);
    // Rotating then translating differs from translating then rotating.
    const Vec3 p = TransformPoint({1, 0, 0}, a * b);
    const Vec3 q = TransformPoint(TransformPoint({1, 0, 0}, a), b);
    EXPECT_FLOAT_EQ(p.x, q.x);
    EXPECT_FLOAT_EQ(p.y, q.y);
    EXPECT_FLOAT_EQ(p.z, q.z);
    const Vec3 r = TransformPoint({1, 0, 0}, b * a);
    // p is about (1.76, 2.64). r is shifted to (2, 2) first and then turned, which gives about
    // (0.24, 2.82), so the differences add up to 1.7, far above 0.1.
    EXPECT_GT(std::fabs(r.x - p.x) + std::fabs(r.y - p.y), 0.1f);

    ExpectNear(a * Identity43(), a, 0);
    ExpectNear(Identity43() * a, a, 0);
}

TEST(Math3D, RigidInverseUndoesRotationAndTranslation) {
    const Matrix43 m = RotationZ(1.1f) * Translation(4, -5, 6);
    ExpectNear(m * RigidInverse(m), Identity43(), 1e-6f);
    ExpectNear(RigidInverse(m) * m, Identity43(), 1e-6f);
}

TEST(Math3D, HostMatrixFormats) {
    float m16[16];
    for (int i = 0; i < 16; ++i) m16[i] = static_cast<float>(i + 1);
    Matrix43 out;
    ReadHostMatrix(m16, MatrixFormat4x4, true, out);
    const float expected4x4[12] = {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out.m[i], expected4x4[i]);

    ReadHostMatrix(m16, MatrixFormat4x3, true, out);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out.m[i], m16[i]);
    // The read before left 10 and 12 in these elements, so the zeros show that the false flag
    // clears the translation instead of leaving it alone.
    ReadHostMatrix(m16, MatrixFormat4x3, false, out);
    EXPECT_EQ(out.m[9], 0);
    EXPECT_EQ(out.m[11], 0);

    ReadHostMatrix(m16, MatrixFormat3x3, true, out);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(out.m[i], m16[i]);
    EXPECT_EQ(out.m[9], 0);

    // A refused format must leave the output exactly as it was, hence the zero tolerance below.
    const Matrix43 before = out;
    EXPECT_THROW(ReadHostMatrix(m16, 3, true, out), InvalidParamException);
    EXPECT_THROW(ReadHostMatrix(m16, -1, true, out), Excepion);
    ExpectNear(out, before, 0);
}

TEST(Math3D, FourByFourViewAddsUnitColumn) {
    Matrix43 m;
    for (int i = 0; i < 12; ++i) m.m[i] = static_cast<float>(i);
    float out[16];
    To4x4(m, out);
    const float expected[16] = {0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], expected[i]);
}

TEST(Math3D, ConstantsHaveTheirBitPatterns) {
    auto bits = [](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    EXPECT_EQ(bits(kEpsilon), 0x34000000u);
    EXPECT_EQ(bits(kFloatMax), 0x7F7FFFFFu);
    EXPECT_EQ(bits(kPi), 0x40490FDBu);
}

}  // namespace
}  // namespace Math3D
