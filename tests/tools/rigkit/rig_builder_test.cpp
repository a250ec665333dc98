// The rig builder's two falloffs on a fixture where they must differ: two
// lips a millimetre apart, joined only far away. Measured straight, a
// muscle on the lower lip moves the upper one too; measured along the
// surface, it does not, and on the lip itself it reaches as far as the
// straight falloff.
#include <gtest/gtest.h>

#include "rigkit/muscle_builder.h"

namespace Tavora::Tool {
namespace {

using RigKit::Falloff;

// Two strips along x, at z = 0 (lower) and z = 0.1 (upper), joined at x = 10.
RigKit::RigInput Lips(Falloff falloff) {
    RigKit::RigInput in;
    constexpr int kAlong = 21;
    for (float z : {0.0f, 0.1f})
        for (int i = 0; i < kAlong; ++i)
            for (float y : {0.0f, 1.0f}) in.positions.push_back({0.5f * static_cast<float>(i), y, z});
    auto at = [](int strip, int i, int y) { return static_cast<std::uint32_t>(strip * 2 * kAlong + 2 * i + y); };
    for (int strip = 0; strip < 2; ++strip)
        for (int i = 0; i + 1 < kAlong; ++i) {
            in.triangles.push_back({at(strip, i, 0), at(strip, i + 1, 0), at(strip, i + 1, 1)});
            in.triangles.push_back({at(strip, i, 0), at(strip, i + 1, 1), at(strip, i, 1)});
        }
    in.triangles.push_back({at(0, kAlong - 1, 0), at(1, kAlong - 1, 0), at(1, kAlong - 1, 1)});
    in.triangles.push_back({at(0, kAlong - 1, 0), at(1, kAlong - 1, 1), at(0, kAlong - 1, 1)});
    const std::size_t n = in.positions.size();
    in.joints = {{"Head", -1, {0, 0, 0}, 3, {}}};
    in.jointWeights.assign(n, {{0, 1.0f}});
    in.isStatic.assign(n, false);
    in.face.assign(n, true);
    in.jawShare.assign(n, 0.0f);
    in.lidOf.assign(n, 0);
    in.lidParam.assign(n, {0, 0});
    RigKit::MusclePlacement m;
    m.name = "LowerLip";
    m.origin = {2, 0.5f, 0};
    m.insertion = {0, 0.5f, 0};
    m.reach = 1;
    in.muscles = {m};
    in.falloff = falloff;
    return in;
}

// The facial muscle's influence weight on vertex v, 0 without one.
float Weight(const Authoring::ModelDesc& model, std::uint32_t v) {
    for (const auto& skin : model.skinVertices)
        if (skin.output == static_cast<std::int32_t>(v))
            for (const auto& i : skin.influences)
                if (i.muscle == 1) return i.weight;
    return 0;
}

TEST(RigBuilder, AlongTheSurfaceALipDoesNotMoveTheOtherAcrossTheGap) {
    const std::uint32_t lowerNear = 0, upperNear = 2 * 21, lowerFar = 2 * 3;  // x = 0, 0 and 1.5
    const Authoring::ModelDesc straight = RigKit::BuildRig(Lips(Falloff::Straight));
    const Authoring::ModelDesc surface = RigKit::BuildRig(Lips(Falloff::Surface));
    EXPECT_TRUE(straight.falloffCurves && !straight.storedWeights);  // curves: the engine weighs at load
    EXPECT_TRUE(surface.storedWeights && !surface.falloffCurves);    // weights written

    EXPECT_GT(Weight(straight, upperNear), 0) << "straight through the gap";
    EXPECT_EQ(Weight(surface, upperNear), 0) << "twenty centimetres round the join";
    // On the lower lip, half a centimetre from the line, the surface
    // weight is the straight curve's (1 at the line, 0.45 at 0.65 reach).
    EXPECT_GT(Weight(surface, lowerNear), 0.5f);
    EXPECT_LT(Weight(surface, lowerNear), 1.0f);
    EXPECT_GT(Weight(surface, lowerFar), 0.5f);
    EXPECT_EQ(Weight(surface, 2 * 10), 0) << "five centimetres along: out of reach";
}

// Past a muscle's origin its pull is slight (its spot on the line is held
// near the origin), but its weight still counts in the engine's joint
// blend: with stored weights the influence fades out with its weight, so
// the weights of neighbours along the lip never jump (a jump folds the
// skin when the joint turns).
TEST(RigBuilder, PastAMusclesOriginItsWeightFadesWithoutAJump) {
    const Authoring::ModelDesc surface = RigKit::BuildRig(Lips(Falloff::Surface));
    float before = Weight(surface, 2 * 4);  // x = 2, at the origin
    EXPECT_GT(before, 0.5f);
    for (std::uint32_t i = 5; i <= 6; ++i) {
        const float w = Weight(surface, 2 * i);
        EXPECT_LT(before - w, 0.4f) << "x = " << 0.5f * static_cast<float>(i);
        before = w;
    }
    EXPECT_EQ(before, 0) << "out of reach";
}

}  // namespace
}  // namespace Tavora::Tool
