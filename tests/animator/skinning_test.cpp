/*
 * Compares the skinned position of a single vertex, and the attenuation table behind it, with
 * values worked out by hand. A position test fills a Frame with the muscles, influences and joint
 * weights it needs, describes the vertex with Vertex, and hands both to SkinPosition through
 * Frame::Inputs. The counts given to Vertex must match what was added to the frame, because
 * FrameInputs carries no count for influences or joint weights. The playback flag selects between
 * two modes, which agree for one influence but differ when the vertex's weight sum is zero.
 */
#include <gtest/gtest.h>

#include <vector>

#include "animator/skinning.h"

namespace Tavora {
namespace {

using namespace Math3D;

// A hand-made frame: muscles with given pulls, joints with given worlds.
struct Frame {
    std::vector<Matrix43> worlds;
    std::vector<Vec3> pulls;
    std::vector<Vec3> inversePulls;
    std::vector<MuscleInfluence> influences;
    std::vector<JointWeight> jointWeights;

    void AddMuscle(Vec3 pull) {
        pulls.push_back(pull);
        const float s = Dot(pull, pull);
        // Scaled so that Dot(pull, inverse) is 1: a pull of (0, 0, 5) has s = 25 and gives (0, 0,
        // 0.2). A zero pull stays zero instead of becoming NaN through 0 / 0.
        inversePulls.push_back(s > kEpsilon ? pull / s : pull * kFloatMax);
    }
    void AddInfluence(int muscle, float param, float weight) {
        MuscleInfluence i;
        i.muscleIndex = muscle;
        i.param = param;
        i.weight = weight;
        i.strength = weight * param * weight;
        i.inverseStrength = i.strength < kEpsilon ? 1e20f : 1.0f / i.strength;
        influences.push_back(i);
    }
    // The result points into the vectors, so it holds only while this frame lives and until
    // something more is added, which may reallocate them.
    FrameInputs Inputs(bool playback) const {
        return {.worlds = worlds.data(),
                .pulls = pulls.data(),
                .inversePulls = inversePulls.data(),
                .muscleCount = static_cast<int>(pulls.size()),
                .influences = influences.data(),
                .jointWeights = jointWeights.data(),
                .playback = playback};
    }
};

SkinVertex Vertex(Vec3 rest, int influences, int groups) {
    SkinVertex v;
    v.rest = rest;
    v.influenceCount = influences;
    v.jointGroupCount = groups;
    // Two influences give ln(1/2) * 0.5 / 1 = -0.3466. A single influence would divide by zero, so
    // below two the decay keeps its default.
    if (influences >= 2) v.decay = std::log(1.0f / influences) * 0.5f / (influences - 1);
    return v;
}

TEST(Skinning, OneInfluenceMovesByWeightTimesParamTimesPull) {
    Frame f;
    f.AddMuscle({0, 0, -1});  // axis (0, 0, 2) at contraction 0.5
    f.AddInfluence(0, 1, 1);
    // Joint index -1 stands for no joint: the rest position is used unmoved, so worlds can stay
    // empty.
    f.jointWeights.push_back({-1, 1});
    SkinVertex v = Vertex({1, 2, 3}, 1, 1);
    for (bool playback : {false, true}) {
        const Vec3 p = SkinPosition(v, f.Inputs(playback));
        EXPECT_FLOAT_EQ(p.x, 1);
        EXPECT_FLOAT_EQ(p.y, 2);
        EXPECT_FLOAT_EQ(p.z, 2);
    }
}

TEST(Skinning, OneInfluenceFollowsItsJointWhateverTheJointWeight) {
    Frame f;
    Matrix43 shift = Identity43();
    SetRow(shift, 3, {10, 0, 0});
    f.worlds.push_back(shift);
    f.AddMuscle({0, 1, 0});
    f.AddInfluence(0, 0.5f, 0.5f);
    f.jointWeights.push_back({0, 0.25f});  // not used with one influence
    const Vec3 p = SkinPosition(Vertex({0, 0, 0}, 1, 1), f.Inputs(false));
    // The whole shift of 10 arrives, not the 2.5 that a joint weight of 0.25 would leave; y is 0.5
    // * 0.5 * 1.
    EXPECT_FLOAT_EQ(p.x, 10);
    EXPECT_FLOAT_EQ(p.y, 0.25f);
}

TEST(Skinning, EqualParallelInfluencesAreDampedByTheTable) {
    Frame f;
    f.AddMuscle({0, 0, -1});
    f.AddMuscle({0, 0, -1});  // parallel, the same pull
    f.AddInfluence(0, 1, 1);
    f.AddInfluence(1, 1, 1);
    f.jointWeights.push_back({-1, 1});
    // The decay of -0.3466 times 80 is -27.7, which lands on entry 28, and exp(-28 / 80) =
    // 0.704688.
    const SkinVertex v = Vertex({0, 0, 0}, 2, 1);
    // Same strengths and parallel pulls: o = decay for both, q = 28.
    EXPECT_FLOAT_EQ(Attenuation(v.decay), 0.704688f);
    const Vec3 p = SkinPosition(v, f.Inputs(true));
    EXPECT_FLOAT_EQ(p.z, 0.704688f * -2);
}

TEST(Skinning, PerpendicularPullsDoNotDampEachOther) {
    Frame f;
    f.AddMuscle({1, 0, 0});
    f.AddMuscle({0, 1, 0});
    f.AddInfluence(0, 1, 1);
    f.AddInfluence(1, 1, 1);
    f.jointWeights.push_back({-1, 1});
    // The dot product of the two pulls is 0, so each influence keeps its full length of 1.
    const Vec3 p = SkinPosition(Vertex({0, 0, 0}, 2, 1), f.Inputs(true));
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.y, 1);
}

TEST(Skinning, JointGroupsBlendLinearly) {
    Frame f;
    Matrix43 shift = Identity43();
    SetRow(shift, 3, {0, 4, 0});
    f.worlds.push_back(shift);
    f.jointWeights.push_back({-1, 0.5f});
    f.jointWeights.push_back({0, 0.5f});
    SkinVertex v = Vertex({1, 1, 1}, 0, 2);
    v.weightSum = 1;
    const Vec3 p = SkinPosition(v, f.Inputs(false));
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.y, 3);  // halfway between rest and the joint's position
    EXPECT_FLOAT_EQ(p.z, 1);
}

TEST(Skinning, EditingModelsStartFromRestWhenNothingWeighs) {
    Frame f;
    Matrix43 shift = Identity43();
    SetRow(shift, 3, {0, 4, 0});
    f.worlds.push_back(shift);
    f.AddMuscle({0, 0, 5});
    f.AddMuscle({0, 0, 5});
    f.AddInfluence(0, 1, 0);
    f.AddInfluence(1, 1, 0);
    f.jointWeights.push_back({0, 1});
    SkinVertex v = Vertex({1, 1, 1}, 2, 1);
    // The joint weight is 1 while the sum says 0, which tells the modes apart: editing gives the
    // rest y of 1, playback gives 1 + 4 = 5.
    v.weightSum = 0;
    const Vec3 editing = SkinPosition(v, f.Inputs(false));
    EXPECT_FLOAT_EQ(editing.y, 1);  // rest, zero-strength influences skipped
    EXPECT_FLOAT_EQ(editing.z, 1);
    const Vec3 playback = SkinPosition(v, f.Inputs(true));
    EXPECT_FLOAT_EQ(playback.y, 5);  // the joint sum is always taken
}

TEST(Skinning, AttenuationTableEntriesAndCutOff) {
    // Entries lie 1/80 apart: -4.969 * 80 = -397.5 picks entry 398, while -398 / 80 = -4.975 is
    // already past the cut-off and gives 0.
    struct Case {
        float o;
        float expected;
    } cases[] = {
        {0.0f, 1.0f},
        {-1.0f / 80, 0.987578f},
        {-199.0f / 80, 0.083117f},  // one below the rounded value, as models expect
        {-398.0f / 80, 0.0f},        // beyond the cut-off at -4.97
        {-4.969f, kAttenuation[398]},
        {0.5f, 1.0f},                // positive o: no attenuation
        {std::nanf(""), 0.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(Attenuation(c.o), c.expected) << "o = " << c.o;
    // An input that would land on this entry lies below the cut-off, so the table is read
    // directly.
    EXPECT_FLOAT_EQ(kAttenuation[399], 0.006823f);
}

}  // namespace
}  // namespace Tavora
