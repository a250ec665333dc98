// The batched vertex loop against the plain computation, on the layouts it
// treats apart: every influence count (with a kernel of its own or not),
// batches of shared and of mixed muscles, consecutive and scattered
// outputs, negligible influences, outputs written twice or overlapping,
// weights recomputed after a load, too many muscles for the damping table;
// and the four- and eight-lane kernels against each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "support/animator_fixture.h"
#include "support/vertex_oracle.h"
#include "animator/skin_kernel.h"

namespace Tavora {
namespace {

using namespace Testing;

constexpr std::uint32_t kSplines = 1;
constexpr std::uint32_t kWideInfluences = 2;

void RandomPose(IAnimator& a, std::mt19937& random) {
    std::uniform_real_distribution<float> contraction(-1.0f, 1.0f), angle(-0.6f, 0.6f);
    for (int i = 0; i < a.GetMuscleCount(); ++i) a.GetMuscle(i)->SetContraction(contraction(random));
    for (int j = 0; j < a.GetJointCount(); ++j) a.GetJoint(j)->SetRotation(angle(random), angle(random), angle(random));
}

std::vector<float> Frame(IAnimator& a) {
    std::vector<float> out(3 * static_cast<size_t>(a.GetVertexCount()), -7.0f);
    EXPECT_TRUE(a.ComputeVertices(out.data(), 3));
    return out;
}

void ExpectMatchesOracle(const AnimatorPtr& a, const std::vector<float>& out, const char* what) {
    const std::vector<float> expected = OracleVertices(Impl(a), false, nullptr, -7.0f);
    ASSERT_EQ(out.size(), expected.size());
    for (size_t k = 0; k < out.size(); ++k)
        ASSERT_NEAR(out[k], expected[k], 2e-6f * (1 + std::fabs(expected[k]))) << "float " << k << ", " << what;
}

// A head whose vertex i has i % 12 influences, so that every kernel and the
// per-vertex path beyond the largest one meet in one frame.
ModelKit::ModelDesc MixedCounts(std::uint32_t flags) {
    ModelKit::ModelDesc d = ModelKit::SyntheticHead(900, 11, 16, 3);
    d.flags = flags;
    for (size_t i = 0; i < d.skinVertices.size(); ++i) {
        std::vector<ModelKit::InfluenceDesc>& inf = d.skinVertices[i].influences;
        inf.resize(i % 12);
        // Stored weights: some influences of no strength, and every 50th
        // vertex with no weight at all.
        for (size_t k = 0; k < inf.size(); ++k)
            if ((flags & kWideInfluences) && ((i + k) % 5 == 0 || i % 50 == 3)) inf[k].weight = 0.0f;
    }
    return d;
}

TEST(SkinBatches, EveryInfluenceCountMatchesThePlainComputation) {
    std::mt19937 random(99);
    for (std::uint32_t flags : {kSplines, kWideInfluences}) {
        for (LoadKind kind : {LoadKind::Editing, LoadKind::Playback}) {
            AnimatorPtr a = LoadAnimator(MixedCounts(flags), kind);
            for (int pose = 0; pose < 3; ++pose) {
                RandomPose(*a, random);
                ExpectMatchesOracle(a, Frame(*a), kind == LoadKind::Editing ? "editing" : "playback");
            }
        }
    }
}

// The lane widths this build and processor run: 4, and 8 with AVX2.
std::vector<int> LaneWidths() {
    std::vector<int> widths{4};
    if (SkinKernel::WidestLanes() == 8) widths.push_back(8);
    return widths;
}

std::vector<float> FrameWith(const AnimatorPtr& a, int lanes, int stride = 3) {
    Impl(a).UseSkinLanes(lanes);
    std::vector<float> out(static_cast<size_t>(stride) * a->GetVertexCount() + 3, -7.0f);
    EXPECT_TRUE(a->ComputeVertices(out.data(), stride));
    return out;
}

// Heads whose every vertex the kernels batch (1 .. 8 influences): muscle
// lists shared by runs of neighbours (uniform batches, consecutive outputs),
// the same with the outputs shuffled (uniform, scattered), and every vertex
// on a list of its own (general batches, joints mixed).
std::vector<ModelKit::ModelDesc> BatchedHeads() {
    std::vector<ModelKit::ModelDesc> heads;
    for (int influences : {1, 3, 8}) heads.push_back(ModelKit::SyntheticHead(700, influences, 24, 3));
    ModelKit::ModelDesc shuffled = ModelKit::SyntheticHead(700, 4, 24, 3);
    std::mt19937 random(11);
    std::vector<std::int32_t> outputs(shuffled.skinVertices.size());
    for (size_t i = 0; i < outputs.size(); ++i) outputs[i] = static_cast<std::int32_t>(i);
    std::shuffle(outputs.begin(), outputs.end(), random);
    for (size_t i = 0; i < outputs.size(); ++i) shuffled.skinVertices[i].output = outputs[i];
    heads.push_back(shuffled);
    for (std::uint32_t flags : {kSplines, kWideInfluences}) {
        ModelKit::ModelDesc mixed = MixedCounts(flags);
        for (size_t i = 0; i < mixed.skinVertices.size(); ++i) {
            std::vector<ModelKit::InfluenceDesc>& inf = mixed.skinVertices[i].influences;
            inf.resize(1 + i % 8);
            for (size_t k = 0; k < inf.size(); ++k) inf[k].muscle = static_cast<std::int32_t>((i * 7 + k * 5) % 16);
        }
        heads.push_back(mixed);
    }
    return heads;
}

bool SameBits(const float* a, const float* b) { return std::memcmp(a, b, 3 * sizeof(float)) == 0; }

TEST(SkinBatches, KernelsGiveThePlainComputationBitForBit) {
    std::mt19937 random(21);
    std::set<BatchKind> kinds;
    for (const ModelKit::ModelDesc& head : BatchedHeads()) {
        for (LoadKind kind : {LoadKind::Editing, LoadKind::Playback}) {
            AnimatorPtr a = LoadAnimator(head, kind);
            RandomPose(*a, random);
            for (int lanes : LaneWidths()) {
                for (int stride : {3, 5}) {
                    const std::vector<float> out = FrameWith(a, lanes, stride);
                    const SkinBatches& layout = Impl(a).Skin().Batches();
                    ASSERT_EQ(layout.width, lanes);
                    ASSERT_TRUE(layout.unbatched.empty());
                    for (const SkinRun& run : layout.runs) kinds.insert(run.kind);
                    const std::vector<float> expected = KernelOrderVertices(Impl(a), -7.0f);
                    for (const SkinVertex& v : Impl(a).model().skinVertices)
                        ASSERT_TRUE(SameBits(&out[static_cast<size_t>(stride) * v.outputIndex],
                                             &expected[3 * static_cast<size_t>(v.outputIndex)]))
                            << "output " << v.outputIndex << ", " << lanes << " lanes, stride " << stride;
                }
            }
        }
    }
    EXPECT_EQ(kinds.size(), 3u) << "every kind of batch was laid out";
}

// Both widths give the same floats on every layout, including the vertices
// left to the per-vertex path, static output and the head transform.
TEST(SkinBatches, EightLanesGiveTheFourLanesFloats) {
    if (SkinKernel::WidestLanes() != 8) GTEST_SKIP() << "this build or processor has no eight-lane kernel";
    std::mt19937 random(31);
    std::vector<ModelKit::ModelDesc> heads = BatchedHeads();
    heads.push_back(MixedCounts(kSplines));
    heads.push_back(ModelKit::SyntheticHead(600, 4, 300, 2));
    const float transform[12] = {0.9f, 0.1f, 0, -0.1f, 0.9f, 0, 0, 0, 1.1f, 1, 2, 3};
    for (const ModelKit::ModelDesc& head : heads) {
        for (LoadKind kind : {LoadKind::Editing, LoadKind::Playback}) {
            AnimatorPtr a = LoadAnimator(head, kind);
            RandomPose(*a, random);
            a->SetStaticOutput(true);
            a->SetHeadTransform(transform, Math3D::MatrixFormat4x3);
            for (int stride : {3, 4}) {
                const std::vector<float> four = FrameWith(a, 4, stride), eight = FrameWith(a, 8, stride);
                ASSERT_EQ(std::memcmp(four.data(), eight.data(), four.size() * sizeof(float)), 0) << "stride " << stride;
            }
        }
    }
}

TEST(SkinBatches, ModelsBeyondTheDampingTableMatch) {
    std::mt19937 random(7);
    for (LoadKind kind : {LoadKind::Editing, LoadKind::Playback}) {
        AnimatorPtr a = LoadAnimator(ModelKit::SyntheticHead(600, 4, 300, 2), kind);
        RandomPose(*a, random);
        ExpectMatchesOracle(a, Frame(*a), "300 muscles");
    }
}

// Vertices are computed grouped by influence count, not in model order; of
// two writers of an output the later one in the model must still win.
TEST(SkinBatches, AnOutputWrittenTwiceKeepsTheLaterVertex) {
    ModelKit::ModelDesc d;
    d.flags = kWideInfluences;
    d.muscles = {{"a", {0, 0, 0}, {0, 0, 1}}, {"b", {0, 0, 0}, {0, 1, 0}}, {"c", {0, 0, 0}, {1, 0, 0}}};
    d.skinVertices = {{0, {-5, -5, -5}, {{0, 1, 1}, {1, 1, 1}, {2, 1, 1}}},
                      {1, {2, 2, 2}, {{1, 1, 1}}},
                      {0, {5, 5, 5}, {{0, 1, 1}}}};
    d.vertexCount = 3;  // at least one per skin vertex; output 2 stays unwritten
    AnimatorPtr a = LoadAnimator(d);
    const std::vector<float> out = Frame(*a);  // at rest: no contraction, no pull
    EXPECT_FLOAT_EQ(out[0], 5);
    EXPECT_FLOAT_EQ(out[1], 5);
    EXPECT_FLOAT_EQ(out[2], 5);
    EXPECT_FLOAT_EQ(out[3], 2);
    EXPECT_EQ(out[6], -7.0f);
}

// With a stride below 3 the floats of neighbouring outputs overlap, and the
// later vertex in model order must win each shared float.
TEST(SkinBatches, OverlappingStridesWriteInModelOrder) {
    std::mt19937 random(5);
    AnimatorPtr a = LoadAnimator(MixedCounts(kSplines), LoadKind::Playback);
    RandomPose(*a, random);
    const std::vector<float> tight = Frame(*a);
    const std::vector<float> expected = OracleVertices(Impl(a), false, nullptr);
    for (int stride : {1, 2}) {
        std::vector<float> want(tight.size(), -7.0f);
        for (const SkinVertex& v : Impl(a).model().skinVertices)
            for (int c = 0; c < 3; ++c)
                want[static_cast<size_t>(stride * v.outputIndex + c)] = expected[3 * static_cast<size_t>(v.outputIndex) + c];
        std::vector<float> out(tight.size(), -7.0f);
        ASSERT_TRUE(a->ComputeVertices(out.data(), stride));
        for (size_t k = 0; k < out.size(); ++k)
            ASSERT_NEAR(out[k], want[k], 2e-6f * (1 + std::fabs(want[k]))) << "float " << k << ", stride " << stride;
    }
}

TEST(SkinBatches, RecomputedWeightsReachTheNextFrame) {
    std::mt19937 random(3);
    AnimatorPtr a = LoadAnimator(ModelKit::SyntheticHead(500, 4, 12, 3), LoadKind::Editing);
    RandomPose(*a, random);
    const std::vector<float> before = Frame(*a);
    const float xs[] = {0.0f, 0.5f, 1.0f}, ys[] = {1.0f, 0.2f, 0.0f};
    for (int m = 0; m < a->GetMuscleCount(); ++m) ASSERT_TRUE(a->GetMuscle(m)->SetFalloffKeys(xs, ys, 3));
    a->RecomputeSkinWeights();
    const std::vector<float> after = Frame(*a);
    EXPECT_NE(before, after);
    ExpectMatchesOracle(a, after, "after RecomputeSkinWeights");
}

}  // namespace
}  // namespace Tavora
