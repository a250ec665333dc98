/*
 * Checks that a point can be expressed as one parameter along each of three neck lines plus a
 * weight per line, and that these numbers rebuild it, or carry it along when a line moves. Lines
 * that span no usable triangle must be refused.
 */
#include <gtest/gtest.h>

#include "animator/neck_zones.h"

namespace Tavora {
namespace {

using namespace Math3D;

NeckLine Line(Vec3 lower, Vec3 span) {
    NeckLine line;
    line.lower = lower;
    line.span = span;
    return line;
}

// The lines must come in the order the solver took them, since param and weight are matched by
// index.
Vec3 Rebuild(const NeckLine* lines[3], const float param[3], const float weight[3]) {
    Vec3 p{0, 0, 0};
    for (int x = 0; x < 3; ++x) p += (lines[x]->lower + lines[x]->span * param[x]) * weight[x];
    return p;
}

TEST(NeckSolve, CoordinatesAndReconstruction) {
    const NeckLine a = Line({0, 0, 0}, {0, 0, 1});
    const NeckLine b = Line({1, 0, 0}, {0, 0, 1});
    const NeckLine r = Line({0, 1, 0}, {0, 0, 1});
    float param[3], weight[3];
    // At z = 0.5 the lines pass through (0, 0), (1, 0) and (0, 1), so x gives b 0.25, y gives r
    // 0.25, and a takes the remaining 0.5.
    ASSERT_TRUE(SolveNeckCoordinates({0.25f, 0.25f, 0.5f}, a, b, r, param, weight));
    for (float t : param) EXPECT_FLOAT_EQ(t, 0.5f);
    EXPECT_FLOAT_EQ(weight[0], 0.5f);
    EXPECT_FLOAT_EQ(weight[1], 0.25f);
    EXPECT_FLOAT_EQ(weight[2], 0.25f);

    const NeckLine* rest[3] = {&a, &b, &r};
    const Vec3 same = Rebuild(rest, param, weight);
    EXPECT_FLOAT_EQ(same.x, 0.25f);
    EXPECT_FLOAT_EQ(same.y, 0.25f);
    EXPECT_FLOAT_EQ(same.z, 0.5f);

    const NeckLine moved = Line({2, 0, 0}, {0, 0, 1});  // line B one further along x
    const NeckLine* now[3] = {&a, &moved, &r};
    const Vec3 p = Rebuild(now, param, weight);
    // Only b contributes to x: 0.25 * 2 = 0.5.
    EXPECT_FLOAT_EQ(p.x, 0.5f);
    EXPECT_FLOAT_EQ(p.y, 0.25f);
    EXPECT_FLOAT_EQ(p.z, 0.5f);
}

TEST(NeckSolve, DegenerateCasesLeaveTheVertexUnbound) {
    const NeckLine a = Line({0, 0, 0}, {0, 0, 1});
    const NeckLine b = Line({1, 0, 0}, {0, 0, 1});
    const NeckLine r = Line({0, 1, 0}, {0, 0, 1});
    const NeckLine flat = Line({1, 0, 0}, {1, 0, 0});      // no height
    const NeckLine onLine = Line({2, 0, 0}, {0, 0, 1});    // collinear with a and b
    float param[3], weight[3];
    EXPECT_FALSE(SolveNeckCoordinates({0.2f, 0.2f, 0.5f}, a, flat, r, param, weight));
    EXPECT_FALSE(SolveNeckCoordinates({0.2f, 0.2f, 0.5f}, a, a, r, param, weight));  // a single line
    // All three lines lie in the plane y = 0, so their triangle has no area and no weights can
    // reach y = 0.2.
    EXPECT_FALSE(SolveNeckCoordinates({0.2f, 0.2f, 0.5f}, a, b, onLine, param, weight));
}

}  // namespace
}  // namespace Tavora
