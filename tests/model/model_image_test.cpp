/*
 * Checks reading, validating and writing binary model images, which ModelKit builds in memory in a
 * packed and a fixed-record form. A test describes a model, encodes it and reads it into a Model,
 * then either compares the saved bytes with the encoding or expects a ReadError with a given text
 * and byte offset. RichModel is the shared starting point, and its layout fixes the offsets listed
 * with the bad images, so a change to it moves those numbers. Further tests pin how counts are
 * checked before memory is set aside and how the writer encodes vertex sets.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "model/model_image.h"
#include "modelkit/modelkit.h"
#include "support/allocation_counter.h"

namespace Tavora {
namespace {

using ModelKit::ModelDesc;
using ModelKit::SmallestModel;

// Every kind of record: splines, a joint chain stored child first, both
// vertex-set forms and static vertices.
ModelDesc RichModel() {
    ModelDesc d;
    d.flags = 1;
    d.muscles = {{.name = "brow", .origin = {0, 0, 0}, .insertion = {1, 0, 0}},
                 {.name = "jaw", .origin = {0, 1, 0}, .insertion = {0, 2, 0}}};
    // Influences in the order loading sorts them to: by owning joint.
    d.skinVertices = {{.output = 0, .rest = {0.5f, 0.2f, 0}, .influences = {{1, 0.25f}, {0, 0.5f}}},
                      {.output = 2, .rest = {0, 1.5f, 0}, .influences = {{1, 1.0f}}}};
    // Joint 0 carries muscle 1 and joint 1 carries muscle 0, so skin vertex 0 has to list muscle 1
    // before muscle 0. Listed the other way round, loading would regroup them and the
    // byte-for-byte round trip would fail.
    d.joints = {{.name = "head", .parent = 1, .tag = 3, .muscles = {1}}, {.name = "neck", .tag = 4, .muscles = {0}}};
    // Output 1 fills the gap between the skin vertices' outputs 0 and 2. Together they make the
    // three output vertices that the messages of the bad images refer to.
    d.staticVertices = {{.output = 1, .position = {0, 0, 1}}};
    d.vertexSets = {{.name = "Neck_Zone_0", .members = {0, 2}}, {.name = "lips", .asList = true, .members = {2, 0}}};
    return d;
}

// An empty result means the image was accepted, which is why the tests assert false on success.
std::optional<ReadError> Read(const std::vector<unsigned char>& image, Model& model, bool playback = false) {
    ReadOptions options;
    options.playback = playback;
    return ReadModelImage(image.data(), image.size(), options, model);
}

// Sizing has to come first, for the buffer and because it can rewrite a vertex set's member list
// before the writer encodes it. That is also why the model is taken by non-const reference: saving
// the same model twice need not give the same bytes.
std::vector<unsigned char> Save(Model& model) {
    std::vector<unsigned char> out(PackedImageSize(model));
    EXPECT_TRUE(WritePackedImage(model, out.data()));
    return out;
}

TEST(ModelImage, SmallestPackedImageIs110BytesAndRoundTrips) {
    const auto image = ModelKit::Packed(SmallestModel());
    ASSERT_EQ(image.size(), 110u);
    Model model;
    ASSERT_FALSE(Read(image, model));
    EXPECT_EQ(Save(model), image);
}

// A header with all counts zero is a complete image. Its length, 36 bytes packed and 28
// fixed-record, is also where the first muscle record starts in the offsets used further down.
TEST(ModelImage, EmptyImagesAreValidModels) {
    EXPECT_EQ(ModelKit::Packed({}).size(), 36u);
    EXPECT_EQ(ModelKit::FixedRecord({}).size(), 28u);
    Model model;
    EXPECT_FALSE(Read(ModelKit::Packed({}), model));
    EXPECT_FALSE(Read(ModelKit::FixedRecord({}), model));
    EXPECT_EQ(model.vertexCount, 0);
    EXPECT_TRUE(model.muscles.empty());
}

TEST(ModelImage, ASkinVertexMayHaveNoInfluences) {
    ModelDesc d;
    d.skinVertices = {{.output = 0, .rest = {1, 2, 3}}};
    Model model;
    ASSERT_FALSE(Read(ModelKit::Packed(d), model));
    ASSERT_EQ(model.skinVertices.size(), 1u);
    EXPECT_EQ(model.skinVertices[0].influenceCount, 0);
    EXPECT_EQ(model.skinVertices[0].jointGroupCount, 0);
    EXPECT_EQ(Save(model), ModelKit::Packed(d));
}

TEST(ModelImage, RichImageRoundTripsByteForByte) {
    // The writer picks the member encoding by length, not by what it read. Three vertices need one
    // 4-byte bitset word, while the list {2, 0} needs 8 bytes, so RichModel's listed "lips" would
    // come back as a bitset and differ from the input.
    ModelDesc d = RichModel();
    d.vertexSets[1] = {.name = "lips", .members = {0, 2}};  // with 3 vertices a bitset is shorter
    const auto image = ModelKit::Packed(d);
    Model model;
    ASSERT_FALSE(Read(image, model));
    EXPECT_EQ(Save(model), image);
}

// Every shorter prefix, in an allocation of its own size so that the
// address sanitizer sees any read past it, is refused.
TEST(ModelImage, EveryPrefixOfAValidImageIsRefused) {
    for (const auto& image : {ModelKit::Packed(RichModel()), ModelKit::FixedRecord(RichModel())}) {
        for (std::size_t size = 0; size < image.size(); ++size) {
            std::unique_ptr<unsigned char[]> copy(new unsigned char[size == 0 ? 1 : size]);
            if (size > 0) std::memcpy(copy.get(), image.data(), size);
            Model model;
            const auto error = ReadModelImage(copy.get(), size, ReadOptions{}, model);
            ASSERT_TRUE(error) << "prefix of " << size << " bytes";
            // The offset may equal the size, because a read that runs out of data can be reported
            // at the first missing byte. For the empty prefix this leaves 0 as the one accepted
            // offset.
            EXPECT_LE(error->offset, size);
        }
    }
}

struct BadImage {
    const char* label;
    // Applied to a fresh RichModel before encoding, so a case sees nothing of the changes made by
    // the others.
    std::function<void(ModelDesc&)> change;
    bool fixedRecord;
    const char* message;  // part of the message
    // Written as the start of the record plus the sizes of the parts before the bad field. For the
    // knot count of "jaw" that is 153 + 4 + 24 + 4 + 80 = 265. A packed name takes one byte more
    // than its letters, so renaming a record in RichModel shifts the starts of the records after
    // it.
    std::size_t offset;
};

// Records of the rich packed image start at: muscles 36 and 153, skin
// vertices 269 and 305, joints 333 and 450, the static vertex 567, vertex
// sets 583 and 607. In the fixed-record image: muscles 28 and 200, skin
// vertices 372 and 424, joints 464 and 632.
const BadImage kBadImages[] = {
    {"negative count", [](ModelDesc& d) { d.vertexCount = -2; }, false, "vertex count -2 is negative", 8},
    {"fewer vertices than skin vertices", [](ModelDesc& d) { d.vertexCount = 1; }, false,
     "vertex count 1 is below the skin-vertex count 2", 8},
    {"name too long", [](ModelDesc& d) { d.muscles[0].name = std::string(64, 'x'); }, false,
     "muscle 0: name of 64 characters exceeds 63", 36},
    {"two knots", [](ModelDesc& d) { d.muscles[1].knotCount = 2; }, false, "muscle 1: knot count 2 is outside 3..10",
     153 + 4 + 24 + 4 + 80},
    {"eleven knots", [](ModelDesc& d) { d.muscles[0].knotCount = 11; }, false,
     "muscle 0: knot count 11 is outside 3..10", 36 + 5 + 24 + 4 + 80},
    {"output index past the vertices", [](ModelDesc& d) { d.skinVertices[1].output = 3; }, false,
     "skin vertex 1: output index 3 is outside the 3 output vertices", 305},
    {"influence of a missing muscle", [](ModelDesc& d) { d.skinVertices[0].influences[1].muscle = 2; }, false,
     "skin vertex 0: muscle index 2 is outside the 2 muscles", 269 + 20 + 8},
    {"influence count past the end", [](ModelDesc& d) { d.skinVertices[1].influenceCount = 1000; }, false,
     "skin vertex 1: 1000 influence entries", 305 + 16},
    {"parent past the joints", [](ModelDesc& d) { d.joints[1].parent = 2; }, false,
     "joint 1: parent index 2 is outside the 2 joints", 450 + 9},
    {"parent chain loops", [](ModelDesc& d) { d.joints[1].parent = 0; }, false,
     "joint 0: parent chain loops back to this joint", 333 + 9},
    {"joint is its own parent", [](ModelDesc& d) { d.joints[1].parent = 1; }, false,
     "joint 1: parent chain loops back", 450 + 9},
    {"carried muscle out of range", [](ModelDesc& d) { d.joints[0].muscles = {-1}; }, false,
     "joint 0: carried muscle -1 is outside the 2 muscles", 333 + 5 + 4 + 4 + 96 + 4},
    {"static output index negative", [](ModelDesc& d) { d.staticVertices[0].output = -1; }, false,
     "static vertex 0: output index -1", 567},
    {"vertex set of the wrong size", [](ModelDesc& d) { d.vertexSets[1].bitCount = 2; }, false,
     "vertex set 1: bit count 2 differs from the vertex count 3", 607 + 5},
    {"listed member past the vertices", [](ModelDesc& d) { d.vertexSets[1].members = {0, 3}; }, false,
     "vertex set 1: member 3 is outside the 3 output vertices", 607 + 5 + 4 + 4 + 4},
    {"more static records announced than present", [](ModelDesc& d) { d.vertexCount = 40; }, false,
     "38 static-vertex records of at least 16 bytes cannot fit", 8},
    {"fixed-record name without terminator", [](ModelDesc& d) { d.joints[1].name = std::string(64, 'j'); }, true,
     "joint 1: name field has no terminator", 632},
    {"fixed-record knot count", [](ModelDesc& d) { d.muscles[0].knotCount = 0; }, true,
     "muscle 0: knot count 0 is outside 3..10", 28 + 168},
};

TEST(ModelImage, RefusesBadImagesSayingWhatAndWhere) {
    for (const BadImage& bad : kBadImages) {
        SCOPED_TRACE(bad.label);
        ModelDesc d = RichModel();
        bad.change(d);
        const auto image = bad.fixedRecord ? ModelKit::FixedRecord(d) : ModelKit::Packed(d);
        const auto error = ValidateModelImage(image.data(), image.size());
        // The checks below dereference the error, so an image accepted by mistake ends the whole
        // test here and the remaining cases do not run.
        ASSERT_TRUE(error);
        EXPECT_NE(error->what.find(bad.message), std::string::npos) << error->what;
        EXPECT_EQ(error->offset, bad.offset) << error->what;
    }
}

TEST(ModelImage, RefusesShortAndUnknownImages) {
    const unsigned char three[3] = {0xC0, 0x0D, 0xD3};
    EXPECT_TRUE(ValidateModelImage(three, sizeof three));
    EXPECT_TRUE(ValidateModelImage(nullptr, 0));
    auto image = ModelKit::Packed({});
    // The fourth byte still belongs to the magic; the counts start at offset 4.
    image[3] = 0x38;
    EXPECT_EQ(ValidateModelImage(image.data(), image.size())->what, "unknown magic");
    image = ModelKit::Packed({});
    const auto error = ValidateModelImage(image.data(), 35);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->what, "header needs 36 bytes, the image has 35");
}

// A count that no byte count could hold is refused before anything is
// reserved for it.
TEST(ModelImage, HugeCountsAreRefusedBeforeAllocating) {
    // Counts are little-endian, so 0x7F in the highest byte gives 2130706432: huge, yet positive,
    // so the refusal is not the one for negative counts. For the skin-vertex count at offset 12
    // the vertex count at 8 is raised to the same value; otherwise the message would be that N is
    // below S instead of "cannot fit".
    auto image = ModelKit::Packed({});
    for (std::size_t offset : {4, 12, 16, 24}) {
        auto copy = image;
        copy[offset + 3] = 0x7F;
        if (offset == 12) copy[8 + 3] = 0x7F;  // keep N >= S
        const auto error = ValidateModelImage(copy.data(), copy.size());
        ASSERT_TRUE(error) << offset;
        EXPECT_NE(error->what.find("cannot fit"), std::string::npos) << error->what;
    }
}

// A playback read prunes vertices into static ones; the room it sets aside
// for them follows the records present, not the vertex count of a header
// that has not been checked yet.
TEST(ModelImage, PlaybackReadOfAHugeVertexCountReservesNothingForIt) {
    // The number of static vertices is the vertex count minus the skin-vertex count, as in the
    // bad-image case where 40 - 2 gives 38. With no skin vertices, all 1610612736 must be static
    // records, and the error points at offset 8, the vertex count. Both modes must refuse the
    // image while staying under a ceiling of 1 MiB.
    auto image = ModelKit::Packed({});
    image[8 + 3] = 0x60;  // 1.6 billion vertices in a 36-byte image
    const Testing::AllocationCeiling ceiling(1u << 20);
    for (bool playback : {false, true}) {
        Model model;
        const auto error = Read(image, model, playback);
        ASSERT_TRUE(error);
        EXPECT_NE(error->what.find("static-vertex records of at least 16 bytes cannot fit"), std::string::npos)
            << error->what;
        EXPECT_EQ(error->offset, 8u);
    }
}

TEST(ModelImage, BitsBeyondTheLastVertexAreIgnored) {
    ModelDesc d = RichModel();
    d.vertexSets.resize(1);
    // The set still announces three bits, matching the vertex count, but its word has 32, so bits
    // 5 and 31 fit the record and have no vertex. Reading drops them and saving writes them as
    // zero.
    d.vertexSets[0].members = {0, 5, 31};  // 5 and 31 lie beyond vertex 2
    Model model;
    ASSERT_FALSE(Read(ModelKit::Packed(d), model));
    EXPECT_EQ(model.vertexSets[0].set.members, (std::vector<std::uint32_t>{0}));
    d.vertexSets[0].members = {0};
    EXPECT_EQ(Save(model), ModelKit::Packed(d));
}

// The bitset for 64 vertices takes 8 bytes and a listed member takes 4. One member is therefore
// listed, two members tie at 8 bytes and go to the bitset, and {7, 1, 7} becomes a bitset whether
// or not the repeated 7 is counted.
TEST(ModelImage, WriterChoosesTheShorterMemberEncoding) {
    ModelDesc d;
    d.vertexCount = 64;  // two bitset words
    d.staticVertices.resize(64);
    for (int i = 0; i < 64; ++i) d.staticVertices[static_cast<std::size_t>(i)].output = i;
    d.vertexSets = {{.name = "one", .members = {9}},                           // list of 1 is shorter
                    {.name = "two", .asList = true, .members = {40, 3}},       // a tie: bitset
                    {.name = "three", .asList = true, .members = {7, 1, 7}}};  // bitset
    Model model;
    ASSERT_FALSE(Read(ModelKit::Packed(d), model));
    const auto saved = Save(model);
    ModelDesc expected = d;
    // A bitset can hold neither order nor repeats, so {40, 3} is expected as {3, 40} and {7, 1, 7}
    // as {1, 7}.
    expected.vertexSets = {{.name = "one", .asList = true, .members = {9}},
                           {.name = "two", .members = {3, 40}},
                           {.name = "three", .members = {1, 7}}};
    EXPECT_EQ(saved, ModelKit::Packed(expected));
}

TEST(ModelImage, SizingKeepsAListsOrderOnceThenRebuildsItAscending) {
    ModelDesc d;
    d.vertexCount = 100;  // four bitset words
    d.staticVertices.resize(100);
    for (int i = 0; i < 100; ++i) d.staticVertices[static_cast<std::size_t>(i)].output = i;
    // Three listed members take 12 bytes against 16 for the four bitset words, so the set stays a
    // list and its order and repeated 50 can show up in the saved bytes.
    d.vertexSets = {{.name = "lips", .asList = true, .members = {50, 7, 50}}};
    Model model;
    ASSERT_FALSE(Read(ModelKit::Packed(d), model));
    EXPECT_EQ(model.vertexSets[0].set.members, (std::vector<std::uint32_t>{50, 7, 50}));
    EXPECT_EQ(Save(model), ModelKit::Packed(d));  // the first sizing keeps the order
    // Called for its effect on the model: this second sizing rebuilds the list in ascending order
    // and drops the repeated 50.
    Save(model);
    EXPECT_EQ(model.vertexSets[0].set.members, (std::vector<std::uint32_t>{7, 50}));
}

TEST(ModelImage, SaveRefusesAFalloffTooLongForItsRecord) {
    ModelDesc d = RichModel();
    Model model;
    ASSERT_FALSE(Read(ModelKit::Packed(d), model));
    const float xs[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // A curve in memory may have more keys than the 10 a record has room for, so the setter
    // accepts 11 and the limit shows up when saving. A caller has to look at the writer's result,
    // since sizing the image does not report the problem.
    ASSERT_TRUE(model.muscles[0].SetFalloffKeys(xs, xs, 11));
    std::vector<unsigned char> out(PackedImageSize(model), 0xAB);
    EXPECT_FALSE(WritePackedImage(model, out.data()));
}

}  // namespace
}  // namespace Tavora
