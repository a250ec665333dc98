// Model images built through the authoring interface: what the engine reads
// back, the refusals, the falloff curve and the file checks.
#include <gtest/gtest.h>

#include <string>

#include "authoring/file_checks.h"
#include "authoring/refusals.h"
#include "authoring/model_desc.h"
#include "math/spline_cub.h"
#include "model/model_image.h"

namespace Tavora::Authoring {
namespace {

// Curves, a joint chain stored child first, both set forms, a static vertex.
ModelDesc Sample(bool curves) {
    ModelDesc d;
    // The flag picks where weights come from: falloff keys on the muscles, or the weight stored
    // with each influence. In the second form the key lists must stay empty, since the encoder
    // refuses keys without curves.
    d.falloffCurves = curves;
    d.storedWeights = !curves;
    d.applicationFlags = 0x0120;
    const std::vector<float> xs = curves ? std::vector<float>{0, 1, 2} : std::vector<float>{};
    const std::vector<float> ys = curves ? std::vector<float>{1, 0.5f, 0} : std::vector<float>{};
    d.muscles = {{"brow", {0, 0, 0}, {1, 0, 0}, xs, ys}, {"jaw", {0, 1, 0}, {0, 2, 0}, xs, ys}};
    d.skinVertices = {{0, {0.5f, 0.2f, 0}, {{1, 0.25f, 0.5f}, {0, 0.5f, 0.75f}}}, {2, {0, 1.5f, 0}, {{1, 1.0f, 0.25f}}}};
    // Two muscles, two joints and three output vertices (0 and 2 skinned, 1 static) are the counts
    // that the refusal messages below quote, so a change to the sample shifts their indices and
    // limits.
    d.joints = {{.name = "head", .parent = 1, .tag = 3, .muscles = {1}}, {.name = "neck", .tag = 4, .muscles = {0}}};
    d.staticVertices = {{1, {0, 0, 1}}};
    // A list of two where a bitset is shorter, a bitset of one where a list is.
    d.vertexSets = {{"lips", true, {2, 0}}, {"Jaw", false, {2}}};
    return d;
}

// EXPECT is used because the ASSERT macros return without a value and so only fit void functions.
// The error is dereferenced only when the expectation fails, as the message is streamed on that
// path alone.
Model Read(const std::vector<unsigned char>& image) {
    Model model;
    const auto error = ReadModelImage(image.data(), image.size(), ReadOptions{}, model);
    EXPECT_FALSE(error) << error->what;
    return model;
}

TEST(ModelEncoder, TheEngineReadsBackWhatWasDescribed) {
    for (bool curves : {true, false}) {
        SCOPED_TRACE(curves ? "falloff curves" : "stored weights");
        const std::vector<unsigned char> image = EncodeModel(Sample(curves));
        EXPECT_EQ(KindOf(image.data(), image.size()), FileKind::PackedModel);
        const Model model = Read(image);
        // The encoder adds its own flag for the weight form to the application's bits, which must
        // come back untouched beside it.
        EXPECT_EQ(model.flags, (curves ? kFlagSplines : kFlagWideInfluences) | 0x0120u);
        EXPECT_EQ(model.vertexCount, 3);
        ASSERT_EQ(model.muscles.size(), 2u);
        EXPECT_STREQ(model.muscles[1].Name(), "jaw");
        EXPECT_EQ(model.muscles[1].Insertion().y, 2.0f);
        EXPECT_EQ(model.muscles[0].Falloff().Count(), curves ? 3 : 0);
        ASSERT_EQ(model.skinVertices.size(), 2u);
        EXPECT_EQ(model.skinVertices[1].outputIndex, 2);
        ASSERT_EQ(model.influences.size(), 3u);
        // Influences come sorted by owning joint; stored weights are kept
        // where no curve weighs them.
        EXPECT_EQ(model.influences[0].muscleIndex, 1);
        EXPECT_EQ(model.influences[0].param, 0.25f);
        if (!curves) EXPECT_EQ(model.influences[0].weight, 0.5f);
        ASSERT_EQ(model.joints.size(), 2u);
        // The parent index 1 comes back as a pointer into the model's own joint vector, even
        // though the parent is stored after its child. It is valid only while that vector keeps
        // its storage, which returning the model from Read must preserve.
        EXPECT_EQ(model.joints[0].Parent(), &model.joints[1]);
        EXPECT_EQ(model.joints[0].Tag(), 3);
        EXPECT_EQ(model.joints[0].muscleIndices, std::vector<int>{1});
        ASSERT_EQ(model.staticVertices.size(), 1u);
        EXPECT_EQ(model.staticVertices[0].position.z, 1.0f);
        ASSERT_EQ(model.vertexSets.size(), 2u);
        EXPECT_EQ(model.vertexSets[0].set.members, (std::vector<std::uint32_t>{2, 0}));  // the list as given
        // Member 2 sets bit 2, so the word is 1 << 2 = 4; three vertices fit in one word.
        EXPECT_EQ(model.vertexSets[1].set.bits, std::vector<std::uint32_t>{4u});      // the bitset
    }
}

TEST(ModelEncoder, InspectionSummarizesOneEditingLoad) {
    const std::vector<unsigned char> image = EncodeModel(Sample(false));
    const ModelInspection inspection = InspectModelImage(image.data(), image.size());
    ASSERT_FALSE(inspection.error);
    const ModelSummary& s = inspection.summary;
    EXPECT_EQ(s.vertices, 3);
    EXPECT_EQ(s.skinVertices, 2u);
    EXPECT_EQ(s.staticVertices, 1u);
    EXPECT_EQ(s.influences, 3u);
    EXPECT_EQ(s.muscles, (std::vector<std::string>{"brow", "jaw"}));
    ASSERT_EQ(s.joints.size(), 2u);
    EXPECT_EQ(s.joints[0].parent, "neck");
    EXPECT_FALSE(s.joints[1].parent);
    ASSERT_EQ(s.vertexSets.size(), 2u);
    EXPECT_EQ(s.vertexSets[0].members, 2u);
    EXPECT_EQ(s.vertexSets[1].members, 1u);
    EXPECT_FALSE(s.neckZones);

    // Three bytes off the end make the image incomplete. Inspection must then report the same text
    // as the plain check, so both have to refuse for the same reason.
    const std::vector<unsigned char> cut(image.begin(), image.end() - 3);
    const ModelInspection refused = InspectModelImage(cut.data(), cut.size());
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->what, CheckModelImage(cut.data(), cut.size())->what);
}

TEST(ModelEncoder, KindsAreToldApartByTheirFirstWord) {
    const unsigned char fixed[] = {0x8D, 0x01, 0x5A, 0xAD}, tree[] = {'M', 'M', 'L', 'F'}, alt[] = {'M', 'M', 'P', 'F'},
                        other[] = {1, 2, 3, 4};
    EXPECT_EQ(KindOf(fixed, 4), FileKind::FixedModel);
    EXPECT_EQ(KindOf(tree, 4), FileKind::Tree);
    EXPECT_EQ(KindOf(alt, 4), FileKind::Tree);
    EXPECT_EQ(KindOf(other, 4), FileKind::Unknown);
    // The tag matches as far as it goes, but three bytes are no full word to judge by.
    EXPECT_EQ(KindOf(tree, 3), FileKind::Unknown);
    EXPECT_TRUE(CheckTreeFile(other, 4));
}

// The rows edit Sample(true), several of them with the first value past a limit: muscle 2 of 2,
// output 3 of 3, eleven keys where ten are allowed. The two-key row shortens x and y together, so
// that the count is at fault and not unequal lengths. The loop row makes neck a child of head
// while head is already a child of neck. The NUL name is built with an explicit length because a
// plain literal would end at the NUL.
const Refusal<ModelDesc> kRefusals[] = {
    {"long name", [](ModelDesc& d) { d.muscles[0].name = std::string(64, 'x'); }, "muscle 0 \"xxxx"},
    {"NUL in a name", [](ModelDesc& d) { d.joints[1].name = std::string("ne\0ck", 5); }, "the name holds a NUL character"},
    {"keys without curves", [](ModelDesc& d) { d.falloffCurves = false; }, "muscle 0 \"brow\": falloff keys in a model without falloff curves"},
    {"two keys", [](ModelDesc& d) { d.muscles[1].knotX.pop_back(), d.muscles[1].knotY.pop_back(); }, "muscle 1 \"jaw\": 2 falloff keys, a curve has 3 to 10"},
    {"eleven keys", [](ModelDesc& d) { d.muscles[0].knotX.resize(11), d.muscles[0].knotY.resize(11); }, "11 falloff keys"},
    {"unequal keys", [](ModelDesc& d) { d.muscles[0].knotY.push_back(0); }, "3 x and 4 y falloff keys"},
    {"influence muscle", [](ModelDesc& d) { d.skinVertices[1].influences[0].muscle = 2; }, "skin vertex 1: muscle index 2 is outside the 2 muscles"},
    {"output index", [](ModelDesc& d) { d.staticVertices[0].output = 3; }, "static vertex 0: output index 3 is outside the 3 output vertices"},
    {"parent", [](ModelDesc& d) { d.joints[1].parent = 2; }, "joint 1 \"neck\": parent 2 is outside the 2 joints"},
    {"parent loop", [](ModelDesc& d) { d.joints[1].parent = 0; }, "its parent chain loops"},
    {"carried muscle", [](ModelDesc& d) { d.joints[0].muscles.push_back(-1); }, "carried muscle -1"},
    {"set member", [](ModelDesc& d) { d.vertexSets[1].members.push_back(3); }, "vertex set 1 \"Jaw\": member 3 is outside"},
    {"application flags", [](ModelDesc& d) { d.applicationFlags = 1; }, "reach outside bits 4..15"},
};

TEST(ModelEncoder, RefusesWhatTheEngineWouldNotReadBackAsGiven) {
    // The curve form is required: rows pop falloff keys, and pop_back on the empty vectors of
    // Sample(false) would be undefined.
    ExpectRefusals(Sample(true), kRefusals, [](const ModelDesc& d) { EncodeModel(d); });
}

TEST(FalloffCurve, EvaluatesAsTheEngineDoes) {
    const std::vector<float> xs{0, 0.3f, 0.65f, 1, 1.4f}, ys{1, 0.93f, 0.45f, 0, 0};
    const FalloffCurve curve(xs, ys);
    const SplineCub engine(xs.data(), ys.data(), static_cast<int>(xs.size()));
    // The points cover both sides of the key range, a key itself and the spans between. The
    // comparison is exact, so even a rounding difference between the two evaluations fails.
    for (float x : {-1.0f, 0.0f, 0.1f, 0.5f, 0.99f, 1.2f, 3.0f}) EXPECT_EQ(curve(x), engine.Evaluate(x)) << x;
    EXPECT_THROW(FalloffCurve({0, 1}, {1, 0}), DescriptionError);
}

}  // namespace
}  // namespace Tavora::Authoring
