#include <gtest/gtest.h>

#include <cmath>

#include "eyes/gaze_math.h"
#include "model/joint_impl.h"

namespace Tavora {
namespace {

using namespace Math3D;

TEST(GazeMath, ExtractionInvertsSetRotation) {
    const float angles[][3] = {{0, 0, 0}, {0.3f, -0.2f, 0.1f}, {-1.2f, 1.1f, -0.9f}, {1.5f, -1.5f, 1.4f}};
    for (const auto& a : angles) {
        JointImpl joint;
        joint.SetRotation(a[0], a[1], a[2]);
        const EyeAngles e = ExtractAngles(joint.GetLocalMatrix());
        EXPECT_NEAR(e.aboutZ, a[0], 1e-4f);
        EXPECT_NEAR(e.aboutY, a[1], 1e-4f);
        EXPECT_NEAR(e.aboutX, a[2], 1e-4f);
    }
}

TEST(GazeMath, ExtractionStaysInsideMinusPiToPi) {
    JointImpl joint;
    joint.SetRotation(3.0f, 0.2f, -3.0f);  // beyond pi/2: the mirrored branch
    const EyeAngles e = ExtractAngles(joint.GetLocalMatrix());
    for (float v : {e.aboutX, e.aboutY, e.aboutZ}) {
        EXPECT_GE(v, -3.1415927f);
        EXPECT_LE(v, 3.1415927f);
    }
    // Rebuilding from the extracted angles gives the same rotation.
    JointImpl again;
    again.SetRotation(e.aboutZ, e.aboutY, e.aboutX);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(again.GetLocalMatrix()[i], joint.GetLocalMatrix()[i], 1e-4f) << i;
}

TEST(GazeMath, AimTurnsTheFrameTowardTheTarget) {
    float identity[16];
    To4x4(Identity43(), identity);
    float aim[16];
    // Straight ahead along +x needs no turn; along +y a quarter turn about Z.
    ASSERT_TRUE(AimMatrix(identity, {5, 0, 0}, aim));
    EXPECT_NEAR(ExtractAngles(aim).aboutZ, 0, 1e-6f);
    ASSERT_TRUE(AimMatrix(identity, {0, 3, 0}, aim));
    EXPECT_NEAR(ExtractAngles(aim).aboutZ, kPi / 2, 1e-5f);
    EXPECT_NEAR(ExtractAngles(aim).aboutY, 0, 1e-5f);
    // Straight along Z (or onto the pivot itself) there is no aim.
    EXPECT_FALSE(AimMatrix(identity, {0, 0, 4}, aim));
    EXPECT_FALSE(AimMatrix(identity, {0, 0, 0}, aim));
}

}  // namespace
}  // namespace Tavora
