// The glTF axis change of a transform against the axis change of points.
#include <gtest/gtest.h>

#include "gltf/rig_math.h"

namespace Tavora::Tool {
namespace {

void ExpectNear(V3 a, V3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-6f);
    EXPECT_NEAR(a.y, b.y, 1e-6f);
    EXPECT_NEAR(a.z, b.z, 1e-6f);
}

TEST(GltfAxes, ATransformInGltfSpaceMovesGltfPointsAlike) {
    const float s = std::sqrt(1.0f / 3), half = 0.4f;
    const Affine model = FromTrs({1.5f, -2.0f, 0.25f}, {s * std::sin(half), s * std::sin(half), s * std::sin(half), std::cos(half)});
    const Affine gltf = ToGltf(model);
    for (const V3 p : {V3{0, 0, 0}, V3{10, 0, 0}, V3{0, -20, 5}, V3{3, 4, -12}})
        ExpectNear(gltf.Apply(ToGltf(p)), ToGltf(model.Apply(p)));
    EXPECT_LT(RotationDefect(gltf), 1e-6f);
}

}  // namespace
}  // namespace Tavora::Tool
