// The engine conversions of common/vec.h against the engine's own
// convention (row vectors, p' = p * M, translation in the last row).
#include <gtest/gtest.h>

#include "common/vec.h"

namespace Tavora::Tool {
namespace {

// A rotation about an oblique axis, with a translation: no element is 0 or
// 1, so a transposed or shifted copy shows.
Affine Sample() {
    const float s = std::sqrt(1.0f / 3), half = 0.4f;
    const Quat q{s * std::sin(half), s * std::sin(half), s * std::sin(half), std::cos(half)};
    return FromTrs({1.5f, -2.0f, 0.25f}, q);
}

// p * M as the engine applies a Matrix43.
V3 EngineApply(const Math3D::Matrix43& e, V3 p) {
    return {p.x * e.m[0] + p.y * e.m[3] + p.z * e.m[6] + e.m[9], p.x * e.m[1] + p.y * e.m[4] + p.z * e.m[7] + e.m[10],
            p.x * e.m[2] + p.y * e.m[5] + p.z * e.m[8] + e.m[11]};
}

void ExpectNear(V3 a, V3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

void ExpectSame(const Affine& a, const Affine& b) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(a.m[i][j], b.m[i][j]) << i << j;
    EXPECT_EQ(a.t.x, b.t.x);
    EXPECT_EQ(a.t.y, b.t.y);
    EXPECT_EQ(a.t.z, b.t.z);
}

TEST(EngineConversions, MatricesMoveAPointAsTheEngineDoes) {
    const Affine a = Sample();
    const Math3D::Matrix43 e = ToEngine(a);
    // The same matrix as the engine hands out a joint's: 4 x 4, row-major.
    float e4[16] = {};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) e4[4 * row + col] = e.m[3 * row + col];
    e4[15] = 1;
    for (const V3 p : {V3{0, 0, 0}, V3{1, 0, 0}, V3{0, 1, 0}, V3{0, 0, 1}, V3{-3, 2.5f, 7}}) {
        ExpectNear(EngineApply(e, p), a.Apply(p));
        ExpectNear(FromEngine4x4(e4).Apply(p), a.Apply(p));
    }
    ExpectSame(FromEngine(e), a);
    ExpectSame(FromEngine(ToEngine(Translation({4, 5, 6}))), Translation({4, 5, 6}));
}

TEST(EngineConversions, PointsAndVertexBuffers) {
    const Math3D::Vec3 e = ToEngine(V3{1, -2, 3});
    EXPECT_EQ(e.x, 1);
    EXPECT_EQ(e.y, -2);
    EXPECT_EQ(e.z, 3);
    const V3 back = FromEngine(e);
    EXPECT_EQ(back.x, 1);
    EXPECT_EQ(back.y, -2);
    EXPECT_EQ(back.z, 3);
    const float buffer[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const V3 v = EngineVertex(buffer, 2);
    EXPECT_EQ(v.x, 6);
    EXPECT_EQ(v.y, 7);
    EXPECT_EQ(v.z, 8);
}

}  // namespace
}  // namespace Tavora::Tool
