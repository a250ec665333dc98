/*
 * Checks what loading does to a model image, mostly by saving it again and comparing bytes. Images
 * are built from ModelKit descriptions, read by an exact or a playback load, and then inspected
 * through the public interface or the internal Model. Exact loads must give back the image, apart
 * from flag bits and record forms that saving normalises, while playback loads may turn skinned
 * vertices into static ones and drop influences. Failed loads must leave an empty model and free
 * the lock. Sizing a model can reorder its listed vertex sets, so the byte comparisons save once
 * per load.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "animator/animator.h"
#include "modelkit/modelkit.h"
#include "support/released.h"
#include "tavora/tavora.h"

namespace Tavora {
namespace {

using ModelKit::ModelDesc;
using ModelKit::SmallestModel;

using AnimatorPtr = Testing::Owned<IAnimator>;

AnimatorPtr Make() { return AnimatorPtr(IAnimator::Create()); }
// The cast relies on Create returning an Animator. The reference points into that animator, so
// tests fetch the model again after another load.
const Model& ModelOf(const AnimatorPtr& a) { return static_cast<Animator*>(a.get())->model(); }

using Image = std::vector<unsigned char>;

bool LoadExact(const AnimatorPtr& a, const Image& image) {
    return a->LoadModelExact(image.data(), static_cast<int>(image.size()));
}
bool LoadPlayback(const AnimatorPtr& a, const Image& image) {
    return a->LoadModel(image.data(), static_cast<int>(image.size()));
}

// SaveModel gets no buffer size, so GetModelSize must be called first and its result used for the
// allocation. That call is the one sizing a save performs; see the note on listed sets below.
Image Save(const AnimatorPtr& a) {
    Image out(static_cast<std::size_t>(a->GetModelSize()));
    EXPECT_TRUE(a->SaveModel(out.data()));
    return out;
}

struct RoundTrip {
    const char* label;
    ModelDesc model;
};

// The order of the cases matters: the clone test picks the vertex set case by its index, 3.
std::vector<RoundTrip> RoundTrips() {
    std::vector<RoundTrip> cases;
    cases.push_back({"the 110-byte image", SmallestModel()});
    ModelDesc longName = SmallestModel();
    longName.muscles[0].name = std::string(63, 'n');
    longName.flags = 1;
    cases.push_back({"a 63-character name with splines", longName});
    ModelDesc flags = SmallestModel();
    // Only bits 4 to 15 are set, the range that belongs to the application.
    flags.flags = 0xFFF0u;
    cases.push_back({"application flags", flags});
    ModelDesc list;
    list.vertexCount = 200;  // seven bitset words
    // Outputs run backwards from 199 to 0, so array order and output order differ. The listed
    // members below are out of order too, which makes any sorting show up in the saved bytes.
    for (int i = 0; i < 200; ++i) list.staticVertices.push_back({.output = 199 - i});
    list.vertexSets = {{.name = "Neck_Zone_3", .asList = true, .members = {150, 3, 77}},
                       {.name = "ears", .members = {0, 1, 2, 3, 4, 5, 6, 100, 199}},
                       {.name = "Empty", .asList = true, .members = {}}};
    cases.push_back({"vertex sets of both forms", list});
    ModelDesc joints = SmallestModel();
    // Parents are zero-based joint indices, so jaw names head before head has been read. The
    // parent link therefore cannot be resolved while reading joints one by one.
    joints.joints = {{.name = "jaw", .parent = 1, .tag = -3, .muscles = {0}}, {.name = "head", .tag = 3}};
    joints.joints[1].frame.m[9] = 2.0f;
    // The description stores both matrices separately, so the inverse's translation has to be
    // negated by hand to match the frame.
    joints.joints[1].inverseFrame.m[9] = -2.0f;
    cases.push_back({"a joint whose parent follows it", joints});
    return cases;
}

TEST(LoadModel, ExactLoadsSaveTheImageTheyRead) {
    for (const RoundTrip& c : RoundTrips()) {
        SCOPED_TRACE(c.label);
        const Image image = ModelKit::Packed(c.model);
        AnimatorPtr a = Make();
        ASSERT_TRUE(LoadExact(a, image));
        // One sizing only: a second would rebuild listed sets in ascending order.
        EXPECT_EQ(Save(a), image);
    }
}

TEST(LoadModel, SavingKeepsTheApplicationFlagsAndTheStoredWeights) {
    ModelDesc d = SmallestModel();
    d.flags = 0xABCD1236u;  // bits 1 and 2 set, bit 0 clear
    d.skinVertices[0].influences[0].weight = 0.75f;
    AnimatorPtr a = Make();
    ASSERT_TRUE(LoadExact(a, ModelKit::Packed(d)));
    // The low half of the flags is 0x1236. Masking out bits 0 to 3 and the upper 16 bits leaves
    // 0x1230; the save below also keeps bit 1, giving 0x1232.
    EXPECT_EQ(a->GetModelFlags(), 0x1230);
    EXPECT_FLOAT_EQ(ModelOf(a).influences[0].weight, 0.75f);  // kept without curves
    // Written back with 12-byte influences and flags bits 1 and 4..15 only.
    d.flags = 0x1232u;
    const Image saved = Save(a);
    EXPECT_EQ(saved, ModelKit::Packed(d));
    // Reading the saved image back shows that it is loadable itself and that the weight survives
    // exactly.
    ASSERT_TRUE(LoadExact(a, saved));
    EXPECT_EQ(ModelOf(a).influences[0].weight, 0.75f);
}

// An image with stored weights (influences already in the order loading
// sorts them to: by owning joint) comes back from an editing load and a
// save byte for byte; an image without them keeps its 8-byte influences.
TEST(LoadModel, AnEditingLoadAndASaveGiveTheImageBack) {
    for (std::uint32_t flags : {0x0002u, 0x0012u, 0x0000u}) {
        SCOPED_TRACE(flags);
        ModelDesc d;
        d.flags = flags;
        d.muscles = {{.name = "free"}, {.name = "carried"}};
        d.skinVertices = {{.output = 0, .influences = {{0, 0.5f, 0.25f}, {1, 1.0f, 0.625f}}},
                          {.output = 2, .rest = {0, 1, 0}, .influences = {{1, 0.75f, 0.125f}}}};
        d.joints = {{.name = "skull", .tag = 3, .muscles = {1}}};
        d.staticVertices = {{.output = 1, .position = {0, 0, 1}}};
        const Image image = ModelKit::Packed(d);
        AnimatorPtr a = Make();
        ASSERT_TRUE(LoadExact(a, image));
        EXPECT_EQ(Save(a), image);
    }
}

// The fixed-record image of a model saves as that model's packed image with
// flags exactly 1.
TEST(LoadModel, FixedRecordImagesSaveAsPackedImagesWithSplines) {
    ModelDesc d = SmallestModel();
    d.muscles.push_back({.name = "brow", .origin = {1, 0, 0}, .insertion = {1, 1, 0}});
    d.joints = {{.name = "skull", .muscles = {1}}};
    d.skinVertices[0].influences.push_back({1, 0.3f});
    AnimatorPtr a = Make();
    // Load the fixed-record form first, then set flags to 1 in the same description, so that its
    // packed form is the expected result.
    ASSERT_TRUE(LoadExact(a, ModelKit::FixedRecord(d)));
    EXPECT_EQ(a->GetModelFlags(), 0);
    const Image saved = Save(a);
    d.flags = 1;
    EXPECT_EQ(saved, ModelKit::Packed(d));
    // The flags word starts at byte 32, and its low byte comes first.
    EXPECT_EQ(saved[32], 1);
}

// Every weight 0: playback demotes the vertices, demoted first among the
// static vertices, except a lone influence on a carried muscle.
TEST(LoadModel, PlaybackDemotesVerticesLeftWithoutInfluence) {
    ModelDesc d;
    d.flags = 2;
    d.muscles = {{.name = "free"}, {.name = "carried"}};
    d.joints = {{.name = "jaw", .muscles = {1}}};
    // Each x coordinate equals the output index, so a demoted vertex that lost its rest position
    // or its output would be noticed below. Outputs 3, 0 and 4 are demoted; output 1 stays
    // skinned. Output 4 shows that a carried muscle does not keep a vertex skinned when a second
    // zero influence stands beside it.
    d.skinVertices = {{.output = 3, .rest = {3, 0, 0}, .influences = {{0, 1, 0}}},
                      {.output = 1, .rest = {1, 0, 0}, .influences = {{1, 1, 0}}},
                      {.output = 0, .rest = {0, 0, 0}, .influences = {}},
                      {.output = 4, .rest = {4, 0, 0}, .influences = {{0, 1, 0}, {1, 1, 0}}}};
    d.staticVertices = {{.output = 2, .position = {2, 0, 0}}};

    AnimatorPtr a = Make();
    ASSERT_TRUE(LoadPlayback(a, ModelKit::Packed(d)));
    const Model& playback = ModelOf(a);
    ASSERT_EQ(playback.skinVertices.size(), 1u);
    EXPECT_EQ(playback.skinVertices[0].outputIndex, 1);
    std::vector<std::int32_t> statics;
    for (const StaticVertex& v : playback.staticVertices) {
        statics.push_back(v.outputIndex);
        EXPECT_EQ(v.position.x, static_cast<float>(v.outputIndex));
    }
    // Demoted vertices keep their model order, 3, 0, 4, and come before the image's own static
    // vertex 2. The total stays at five because demotion only moves vertices between the arrays.
    EXPECT_EQ(statics, (std::vector<std::int32_t>{3, 0, 4, 2}));
    EXPECT_EQ(a->GetVertexCount(), 5);
    // A model loaded for playback cannot be cloned, whereas the exact load in the last test can.
    EXPECT_EQ(a->Clone(), nullptr);

    ASSERT_TRUE(LoadExact(a, ModelKit::Packed(d)));
    EXPECT_EQ(ModelOf(a).skinVertices.size(), 4u);
    EXPECT_EQ(ModelOf(a).staticVertices.size(), 1u);
}

TEST(LoadModel, LimitedPlaybackKeepsTheStrongestInfluences) {
    ModelDesc d;
    d.flags = 2;
    d.muscles = {{.name = "a"}, {.name = "b"}, {.name = "c"}};
    d.skinVertices = {{.influences = {{0, 0.2f}, {1, 0.9f}, {2, 0.5f}}}};
    AnimatorPtr a = Make();
    const Image image = ModelKit::Packed(d);
    // With at most two influences per vertex, 0.9 and 0.5 stay and 0.2 on muscle 0 goes. The
    // influence array is compacted, so the survivors start at index 0.
    ASSERT_TRUE(a->LoadModelEx(image.data(), static_cast<int>(image.size()), 0.0f, 2));
    const Model& model = ModelOf(a);
    ASSERT_EQ(model.skinVertices[0].influenceCount, 2);
    EXPECT_EQ(model.influences[0].muscleIndex, 1);
    EXPECT_EQ(model.influences[1].muscleIndex, 2);
    EXPECT_FLOAT_EQ(model.skinVertices[0].decay, -0.27465308f);  // from the image's three
}

TEST(LoadModel, LinksJointsAndNumbersChannels) {
    ModelDesc d = SmallestModel();
    d.muscles.push_back({.name = "lip"});
    d.joints = {{.name = "jaw", .parent = 2, .muscles = {0}},
                {.name = "eye", .tag = 0x104},
                {.name = "head", .tag = 4, .muscles = {0, 1}}};
    d.joints[2].frame.m[11] = 1.5f;
    d.joints[2].inverseFrame.m[11] = -1.5f;
    AnimatorPtr a = Make();
    ASSERT_TRUE(LoadExact(a, ModelKit::Packed(d)));
    const Model& model = ModelOf(a);
    EXPECT_EQ(a->GetJoint(0)->GetParent(), a->GetJoint(2));
    EXPECT_EQ(a->GetJoint(2)->GetParent(), nullptr);
    // The later joint owns a muscle carried twice.
    EXPECT_EQ(model.muscles[0].Owner(), &model.joints[2]);
    // Muscles take the first channels, one each, and joints follow with three each. Two muscles
    // and three joints give joint channels starting at 2, 5 and 8, and 2 + 3 * 3 = 11 in all.
    EXPECT_EQ(model.muscles[1].channel, 1);
    EXPECT_EQ(model.joints[0].firstChannel, 2);
    EXPECT_EQ(model.joints[2].firstChannel, 8);
    EXPECT_EQ(static_cast<Animator*>(a.get())->ChannelCount(), 11);
    EXPECT_EQ(a->UpdateChannels(), 11);
    // The load left the joints updated.
    EXPECT_FLOAT_EQ(a->GetJoint(2)->GetPivotWorldMatrix()[14], 1.5f);
    // Tag 0x104 is found when 4 is asked for, so bit 8 takes no part in the match. Passing a found
    // joint continues the search after it, and null starts from the first.
    EXPECT_EQ(a->FindJointByTag(4, nullptr), a->GetJoint(1));
    EXPECT_EQ(a->FindJointByTag(4, a->GetJoint(1)), a->GetJoint(2));
}

// A neck line from static vertex 1 up to vertex 0, a zone holding vertex 0,
// and the neck (tag 4) and head (tag 3) joints for the reference line.
TEST(LoadModel, OnlyPackedImagesBringNeckZones) {
    ModelDesc d = SmallestModel();
    d.staticVertices[0].position = {0, 0, -1};
    d.joints = {{.name = "neck", .tag = 4}, {.name = "head", .tag = 3}};
    d.joints[0].frame.m[9] = 1.0f;
    d.joints[1].frame.m[9] = 1.0f;
    d.joints[1].frame.m[11] = 2.0f;
    // The set names differ in case, and the zones are still found.
    d.vertexSets = {{.name = "Neck_Upper_0", .asList = true, .members = {0}},
                    {.name = "neck_lower_0", .asList = true, .members = {1}},
                    {.name = "Neck_Zone_0", .asList = true, .members = {0}}};
    AnimatorPtr a = Make();
    ASSERT_TRUE(LoadExact(a, ModelKit::Packed(d)));
    EXPECT_TRUE(a->HasNeckZones());
    // Loading into the same animator also shows that the zones of the previous model do not
    // linger.
    ASSERT_TRUE(LoadExact(a, ModelKit::FixedRecord(d)));
    EXPECT_FALSE(a->HasNeckZones());
}

TEST(LoadModel, AFailedLoadLeavesAnEmptyModel) {
    ModelDesc d = SmallestModel();
    // The bad image differs from the good one only by a vertex set with a single bit, too few for
    // the model's vertices.
    d.vertexSets = {{.name = "short", .members = {0}, .bitCount = 1}};
    const Image bad = ModelKit::Packed(d);
    d.vertexSets.clear();
    const Image good = ModelKit::Packed(d);
    for (auto load : {&LoadExact, &LoadPlayback}) {
        AnimatorPtr a = Make();
        // A good model goes in first, so the zero counts below prove that the failed load cleared
        // it.
        ASSERT_TRUE(load(a, good));
        EXPECT_FALSE(load(a, bad));
        EXPECT_EQ(a->GetMuscleCount(), 0);
        EXPECT_EQ(a->GetVertexCount(), 0);
        EXPECT_EQ(a->UpdateChannels(), 0);
        // An empty model still takes 36 bytes to save. The 35-byte prefix below is one byte short
        // of that, and the 3-byte one is shorter still.
        EXPECT_EQ(a->GetModelSize(), 36);
        EXPECT_FALSE(load(a, Image(good.begin(), good.begin() + 3)));
        EXPECT_FALSE(load(a, Image(good.begin(), good.begin() + 35)));
    }
}

// A load that fails releases the model lock: a load on another thread
// then completes.
TEST(LoadModel, FailedLoadsReleaseTheModelLock) {
    AnimatorPtr a = Make();
    AnimatorPtr b = Make();
    const Image good = ModelKit::Packed(SmallestModel());
    Image bad = good;
    bad[8] = 0;  // N = 0 < S
    EXPECT_FALSE(LoadPlayback(a, bad));
    EXPECT_FALSE(LoadExact(a, bad));
    // The launch policy forces a real second thread; a deferred call would run on this one, which
    // might be able to enter a lock it already holds. The future is declared after b and good, so
    // its destructor waits for the thread before those captured objects are destroyed.
    auto other = std::async(std::launch::async, [&] { return LoadPlayback(b, good); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(other.get());
}

TEST(LoadModel, ClonesOfExactModelsSaveTheImageTheSourceRead) {
    // This case lists its members as 150, 3, 77. The source is never sized or saved, so the clone
    // has to carry that order over itself.
    const Image image = ModelKit::Packed(RoundTrips()[3].model);
    AnimatorPtr a = Make();
    ASSERT_TRUE(LoadExact(a, image));
    AnimatorPtr copy(a->Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetVertexCount(), 200);
    EXPECT_EQ(Save(copy), image);  // listed sets still in the image's order
}

}  // namespace
}  // namespace Tavora
