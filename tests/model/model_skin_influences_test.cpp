/*
 * Checks how a skin vertex's muscle influences are weighed, pruned and grouped by the joint that
 * carries each muscle. Load encodes a description and reads it back without pruning; reading
 * already computes weights from the falloff curves, or keeps the stored ones, and sorts each
 * vertex's slice by joint. The tests then look at the slice through InfluenceOf, or first run
 * PruneInfluences or RecomputeInfluenceWeights on the loaded model. Influences and joint weights
 * lie in arrays shared by the whole model, and a vertex holds the start and length of its part.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/model_image.h"
#include "model/skin_influences.h"
#include "modelkit/modelkit.h"

namespace Tavora {
namespace {

using ModelKit::InfluenceDesc;
using ModelKit::ModelDesc;

// Reads a description without pruning, so each test runs the step it is
// about on the influences as the image gives them.
Model Load(const ModelDesc& d) {
    Model model;
    const auto image = ModelKit::Packed(d);
    const auto error = ReadPackedImage(image.data(), image.size(), ReadOptions{}, model);
    // The streamed text is evaluated only when the check fails, so an empty error is not
    // dereferenced. ASSERT_FALSE would not compile here, because it returns without a value.
    EXPECT_FALSE(error) << error->what;
    return model;
}

// Here k counts in the order after loading, grouped by joint, which can differ from the order in
// the description. It must be below the vertex's influenceCount; a larger k would run into another
// vertex's slice or past the array.
const MuscleInfluence& InfluenceOf(const Model& model, std::size_t vertex, int k) {
    return model.influences[model.skinVertices[vertex].firstInfluence + static_cast<std::uint32_t>(k)];
}

struct WeightCase {
    const char* label;
    Math3D::Vec3 rest;
    // Position along the muscle, 0 at the origin and 1 at the insertion; the distance from there
    // to the rest position is looked up in the curve. For param 1.5 the point is held at (2, 0,
    // 0), the rest position (2, 0.5, 0) is 0.5 away, and halfway between the knots (0, 1) and (1,
    // 0.5) the weight is 0.75.
    float param;
    std::vector<float> knotX, knotY;
    float weight;
    // Holding the point at the insertion does not change the stored param, so 1.5 stays 1.5. A
    // param below epsilon is different: 1e-8 is overwritten with 0.
    float paramAfter;
};

// The muscle runs from (0, 0, 0) to (2, 0, 0).
const WeightCase kWeightCases[] = {
    {"point halfway along the muscle", {1, 1, 0}, 0.5f, {0, 1, 2}, {1, 0.5f, 0}, 0.5f, 0.5f},
    {"param above 1 means the insertion", {2, 0.5f, 0}, 1.5f, {0, 1, 2}, {1, 0.5f, 0}, 0.75f, 1.5f},
    {"param below epsilon switches off", {0, 0, 0}, 1e-8f, {0, 1, 2}, {1, 1, 1}, 0.0f, 0.0f},
    {"distance at the first knot is evaluated", {1, 0, 0}, 0.5f, {0, 1, 2}, {0.2f, 0.6f, 1.0f}, 0.2f, 0.5f},
    {"distance at the last knot gets nothing", {1, 2, 0}, 0.5f, {0, 1, 2}, {0.2f, 0.6f, 1.0f}, 0.0f, 0.5f},
    {"distance before the first knot gets nothing", {1, 0.25f, 0}, 0.5f, {0.5f, 1, 2}, {1, 1, 1}, 0.0f, 0.5f},
    {"curve above 1 is clamped", {1, 1, 0}, 0.5f, {0, 1, 2}, {1.7f, 1.7f, 1.7f}, 1.0f, 0.5f},
    {"curve below 0 is clamped", {1, 1, 0}, 0.5f, {0, 1, 2}, {-0.2f, -0.2f, -0.2f}, 0.0f, 0.5f},
};

TEST(SkinInfluences, WeightsComeFromTheFalloffAtTheRestDistance) {
    for (const WeightCase& c : kWeightCases) {
        SCOPED_TRACE(c.label);
        ModelDesc d;
        d.flags = 1;
        d.muscles = {{.name = "m", .origin = {0, 0, 0}, .insertion = {2, 0, 0}, .knotX = c.knotX, .knotY = c.knotY}};
        d.skinVertices = {{.rest = c.rest, .influences = {{0, c.param}}}};
        const Model model = Load(d);
        EXPECT_NEAR(InfluenceOf(model, 0, 0).weight, c.weight, 1e-6f);
        EXPECT_EQ(InfluenceOf(model, 0, 0).param, c.paramAfter);
    }
}

// A vertex with many influences gets for each the weight it would get alone.
TEST(SkinInfluences, EveryInfluenceOfALongSliceIsWeighedOnItsOwn) {
    ModelDesc d;
    d.flags = 1;
    d.muscles = {{.name = "m", .origin = {0, 0, 0}, .insertion = {2, 0, 0}, .knotX = {0, 1, 2, 3}, .knotY = {1, 0.7f, 0.2f, 0}}};
    const Math3D::Vec3 rest{0.5f, 1.2f, 0.3f};
    ModelKit::SkinVertexDesc many{.rest = rest};
    for (int k = 0; k < 37; ++k) {
        // Multiples of 9 are switched off, and from k = 21 on the param exceeds 1 and means the
        // insertion.
        const float param = k % 9 == 0 ? 0.0f : 0.05f * static_cast<float>(k);  // some off, some past the insertion
        many.influences.push_back({0, param});
        d.skinVertices.push_back({.output = k + 1, .rest = rest, .influences = {{0, param}}});
    }
    // The long vertex goes in front and keeps output 0, so its influence k is matched by the lone
    // influence of vertex 1 + k. With one free muscle throughout, grouping by joint leaves the
    // order of k unchanged.
    d.skinVertices.insert(d.skinVertices.begin(), many);
    const Model model = Load(d);
    for (int k = 0; k < 37; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(InfluenceOf(model, 0, k).weight, InfluenceOf(model, 1 + static_cast<std::size_t>(k), 0).weight);
        EXPECT_EQ(InfluenceOf(model, 0, k).param, InfluenceOf(model, 1 + static_cast<std::size_t>(k), 0).param);
    }
    // Guards against both sides agreeing on zero. For k = 30 the param is 1.5, the distance to the
    // insertion about 1.94, and the curve there still lies between 0.7 and 0.2.
    EXPECT_GT(InfluenceOf(model, 0, 30).weight, 0.0f);
}

TEST(SkinInfluences, StoredWeightsStayWithoutFalloffCurves) {
    ModelDesc d;
    d.flags = 2;
    d.muscles = {{.name = "m"}};
    d.skinVertices = {{.influences = {{0, 0.5f, 0.3f}}}};
    // The temporary model lives until the end of the statement, so the reference returned by
    // InfluenceOf is still valid when it is compared.
    EXPECT_FLOAT_EQ(InfluenceOf(Load(d), 0, 0).weight, 0.3f);
}

// The expected values are -ln(2) / 3 for four influences and -ln(2) / 2 for two, so fewer
// influences decay faster, while one or none gives exactly 0.
TEST(SkinInfluences, DecayDependsOnTheImagesInfluenceCount) {
    EXPECT_FLOAT_EQ(InfluenceDecay(4), -0.23104906f);
    EXPECT_FLOAT_EQ(InfluenceDecay(2), -0.34657359f);
    EXPECT_EQ(InfluenceDecay(1), 0.0f);
    EXPECT_EQ(InfluenceDecay(0), 0.0f);
}

// Four muscles, the first carried by a joint; stored weights, no curves.
ModelDesc PruningModel(std::vector<InfluenceDesc> influences) {
    ModelDesc d;
    d.flags = 2;
    d.muscles = {{.name = "a"}, {.name = "b"}, {.name = "c"}, {.name = "d"}};
    // Muscle 0 is the carried one, so its influence is sorted behind those of the free muscles 1
    // to 3.
    d.joints = {{.name = "jaw", .muscles = {0}}};
    d.skinVertices = {{.influences = std::move(influences)}};
    return d;
}

struct PruneCase {
    const char* label;
    std::vector<InfluenceDesc> influences;
    float threshold;
    // A limit of -1 means none. Otherwise the strength at that rank becomes the cut, and
    // influences equal to it stay: with limit 2 and strengths 0.5, 0.25, 0.25 and 0.125 the cut is
    // 0.25 and three survive.
    std::int32_t maxInfluences;
    bool kept;
    std::vector<std::int32_t> muscles;  // survivors in order
};

// Comparisons with NaN are false, so no influence counts as below the threshold, not even one of
// strength 0.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// Strengths weight * param * weight: with weight 1 they equal the params.
const PruneCase kPruneCases[] = {
    {"ties at the cut survive the limit", {{1, 0.5f}, {2, 0.25f}, {3, 0.25f}, {0, 0.125f}}, 1e-7f, 2, true, {1, 2, 3}},
    {"threshold only when under the limit", {{1, 0.5f}, {2, 0.25f}, {3, 0.125f}}, 0.3f, -1, true, {1}},
    {"a raised cut drops the weaker", {{3, 0.1f}, {1, 0.5f}, {2, 0.3f}}, 1e-7f, 1, true, {1}},
    {"limit zero drops everything", {{1, 0.5f}, {2, 0.25f}}, 1e-7f, 0, false, {}},
    {"nothing above the threshold", {{1, 0.5f, 0.0f}, {2, 0.5f, 0.0f}}, 1e-7f, 1, false, {}},
    {"a weak lone influence on a free muscle goes", {{1, 0.5f, 0.0f}}, 1e-7f, -1, false, {}},
    {"a NaN threshold removes nothing", {{1, 0.5f}, {2, 0.0f}}, kNaN, -1, true, {1, 2}},
};

TEST(SkinInfluences, PruningKeepsTheStrongest) {
    for (const PruneCase& c : kPruneCases) {
        SCOPED_TRACE(c.label);
        Model model = Load(PruningModel(c.influences));
        SkinVertex& vertex = model.skinVertices[0];
        std::vector<float> scratch;
        EXPECT_EQ(PruneInfluences(model, vertex, c.threshold, c.maxInfluences, scratch), c.kept);
        std::vector<std::int32_t> muscles;
        // Pruning lowers influenceCount to the number of survivors; in the cases that return false
        // it is 0 and the list stays empty.
        for (int k = 0; k < vertex.influenceCount; ++k) muscles.push_back(InfluenceOf(model, 0, k).muscleIndex);
        EXPECT_EQ(muscles, c.muscles);
    }
}

// Even a limit of zero keeps it: the lone-influence rule comes first.
TEST(SkinInfluences, ALoneWeakInfluenceOnACarriedMuscleStaysAtTheThreshold) {
    Model model = Load(PruningModel({{0, 0.0f, 0.5f}}));
    std::vector<float> scratch;
    const float threshold = 1e-3f;
    EXPECT_TRUE(PruneInfluences(model, model.skinVertices[0], threshold, 0, scratch));
    const MuscleInfluence& kept = InfluenceOf(model, 0, 0);
    // The param is raised from 0 to 0.0001 and the weight replaced so that their product lands
    // just above the threshold. Here that makes the weight about 10, so code that reads weights
    // after pruning cannot count on a range of 0 to 1.
    EXPECT_EQ(kept.param, 0.0001f);
    EXPECT_FLOAT_EQ(kept.weight, static_cast<float>((threshold + 1e-10) / 0.0001f));
}

// Muscle 0 is free, joint "upper" carries 1 and 2, joint "lower" carries 3.
ModelDesc GroupingModel(std::vector<InfluenceDesc> influences) {
    ModelDesc d;
    d.flags = 2;
    d.muscles = {{.name = "free"}, {.name = "u1"}, {.name = "u2"}, {.name = "l"}};
    d.joints = {{.name = "upper", .muscles = {1, 2}}, {.name = "lower", .muscles = {3}}};
    d.skinVertices = {{.influences = std::move(influences)}};
    return d;
}

TEST(SkinInfluences, LoadingGroupsInfluencesByOwningJoint) {
    // The joints of muscles 3, 1, 0 and 2 are 1, 0, none and 0. Free muscles come first under
    // joint index -1, then joint 0 gets 0.3 + 0.4 = 0.7 and joint 1 gets 0.2.
    const Model model = Load(GroupingModel({{3, 1, 0.2f}, {1, 1, 0.3f}, {0, 1, 0.1f}, {2, 1, 0.4f}}));
    const SkinVertex& vertex = model.skinVertices[0];
    std::vector<std::int32_t> order;
    for (int k = 0; k < 4; ++k) order.push_back(InfluenceOf(model, 0, k).muscleIndex);
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_FLOAT_EQ(vertex.weightSum, 1.0f);
    ASSERT_EQ(vertex.jointGroupCount, 3);
    const JointWeight* weights = model.jointWeights.data() + vertex.firstJointWeight;
    EXPECT_EQ(weights[0].jointIndex, -1);
    EXPECT_FLOAT_EQ(weights[0].weight, 0.1f);
    EXPECT_EQ(weights[1].jointIndex, 0);
    EXPECT_FLOAT_EQ(weights[1].weight, 0.7f);
    EXPECT_EQ(weights[2].jointIndex, 1);
    EXPECT_FLOAT_EQ(weights[2].weight, 0.2f);
    const MuscleInfluence& first = InfluenceOf(model, 0, 1);
    // Strength is weight * param * weight, here 0.3 * 1 * 0.3.
    EXPECT_FLOAT_EQ(first.strength, 0.09f);
    EXPECT_FLOAT_EQ(first.inverseStrength, 1.0f / 0.09f);
}

// Influences of the same joint keep the image's order among themselves, in
// short slices and in long ones alike.
TEST(SkinInfluences, GroupingKeepsTheImagesOrderWithinAJoint) {
    std::vector<InfluenceDesc> longSlice;
    std::vector<std::int32_t> longOrder;
    // The muscles repeat as 3, 2, 1, 0, so the 18 entries hold five each of 3 and 2 and four each
    // of 1 and 0. Muscles 1 and 2 share joint "upper" and must stay interleaved as 2, 1, 2, 1; a
    // sort by muscle index or an unstable sort would break that.
    for (int k = 0; k < 18; ++k) longSlice.push_back({3 - k % 4, 1, 0.1f});
    for (int free = 0; free < 4; ++free) longOrder.push_back(0);
    for (int k = 0; k < 18; ++k)
        if (3 - k % 4 == 1 || 3 - k % 4 == 2) longOrder.push_back(3 - k % 4);
    for (int lower = 0; lower < 5; ++lower) longOrder.push_back(3);
    const struct {
        std::vector<InfluenceDesc> influences;
        std::vector<std::int32_t> order;
    } cases[] = {
        {{{2, 1, 0.1f}, {3, 1, 0.1f}, {1, 1, 0.1f}, {0, 1, 0.1f}}, {0, 2, 1, 3}},
        {{{3, 1, 0.1f}, {1, 1, 0.1f}, {2, 1, 0.1f}}, {1, 2, 3}},
        {longSlice, longOrder},
    };
    for (const auto& c : cases) {
        const Model model = Load(GroupingModel(c.influences));
        std::vector<std::int32_t> order;
        for (int k = 0; k < model.skinVertices[0].influenceCount; ++k) order.push_back(InfluenceOf(model, 0, k).muscleIndex);
        EXPECT_EQ(order, c.order);
        // The second case has no influence on the free muscle and so lacks the group with index
        // -1.
        EXPECT_EQ(model.skinVertices[0].jointGroupCount, c.order.front() == 0 ? 3 : 2);
    }
}

TEST(SkinInfluences, ZeroWeightsShareEqually) {
    const Model model = Load(GroupingModel({{1, 1, 0.0f}, {2, 1, 0.0f}, {3, 1, 0.0f}}));
    const SkinVertex& vertex = model.skinVertices[0];
    ASSERT_EQ(vertex.jointGroupCount, 2);
    const JointWeight* weights = model.jointWeights.data() + vertex.firstJointWeight;
    // A weight sum of zero cannot be divided by, so each group is given 1/3 instead. Joint "upper"
    // gets the same share for its two influences as "lower" for its one, and the shares add up to
    // 2/3, not 1. The inverse of a zero strength is held at 1e20.
    EXPECT_FLOAT_EQ(weights[0].weight, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(weights[1].weight, 1.0f / 3.0f);
    EXPECT_EQ(InfluenceOf(model, 0, 0).inverseStrength, 1e20f);
}

TEST(SkinInfluences, RecomputingFollowsChangedFalloffs) {
    ModelDesc d;
    d.flags = 1;
    d.muscles = {{.name = "m", .origin = {0, 0, 0}, .insertion = {2, 0, 0}}, {.name = "n"}};
    d.joints = {{.name = "j", .muscles = {1}}};
    d.skinVertices = {{.rest = {1, 1, 0}, .influences = {{0, 0.5f}, {1, 1.0f}}}};
    Model model = Load(d);
    // Copied as a value, since recomputing overwrites the influence. Muscle "m" is free and so
    // comes first in the slice. The check against 0.25 further down makes sure that the default
    // curve did not already give the new weight.
    const float before = InfluenceOf(model, 0, 0).weight;
    const float xs[3] = {0, 1, 2}, ys[3] = {0.25f, 0.25f, 0.25f};
    ASSERT_TRUE(model.muscles[0].SetFalloffKeys(xs, ys, 3));
    RecomputeInfluenceWeights(model);
    EXPECT_NE(before, 0.25f);
    EXPECT_FLOAT_EQ(InfluenceOf(model, 0, 0).weight, 0.25f);
    const SkinVertex& vertex = model.skinVertices[0];
    const float other = InfluenceOf(model, 0, 1).weight;
    EXPECT_FLOAT_EQ(vertex.weightSum, 0.25f + other);
    // The weight sum and the joint shares are derived from the influence weights, so recomputing
    // has to refresh them too, or the shares would still reflect the old curve.
    EXPECT_FLOAT_EQ(model.jointWeights[vertex.firstJointWeight].weight, 0.25f / (0.25f + other));
}

}  // namespace
}  // namespace Tavora
