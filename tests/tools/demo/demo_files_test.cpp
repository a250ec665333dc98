// The generator's files load with the engine, in every way the engine
// loads them, and the rig does what the expressions promise.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "common/faces_file.h"
#include "common/file_bytes.h"
#include "common/session.h"
#include "demo/demo_files.h"
#include "demo/demo_head.h"
#include "demo/demo_sequence.h"
#include "modelkit/modelkit.h"
#include "tavora/tavora.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

using Testing::RunTavora;
using Testing::ToolRun;
using Testing::ScratchFolder;

// The model kit's copy of a description, for the fixed-record form that
// only the kit writes (with falloff curves and stored weights).
ModelKit::ModelDesc KitCopy(const Authoring::ModelDesc& d) {
    // The vertex sets of the description are not copied, which is why the fixed-record model is
    // expected to have no neck zones. A field added to the description has to be added here too if
    // the fixed-record form needs it.
    ModelKit::ModelDesc kit;
    for (const Authoring::MuscleDesc& m : d.muscles) kit.muscles.push_back({m.name, m.origin, m.insertion, m.knotX, m.knotY, -1});
    for (const Authoring::SkinVertexDesc& v : d.skinVertices) {
        // The reference stays valid through the loop body: the inner loop grows only this vertex's
        // own influences, and the outer vector grows again only on the next pass.
        ModelKit::SkinVertexDesc& s = kit.skinVertices.emplace_back();
        s.output = v.output;
        s.rest = v.rest;
        for (const Authoring::InfluenceDesc& i : v.influences) s.influences.push_back({i.muscle, i.param, i.weight});
    }
    // The braces fill the kit's fields by position, here and for the muscles. If the kit reorders
    // its fields, this must follow: two neighbours of the same type would swap without a compile
    // error.
    for (const Authoring::JointDesc& j : d.joints)
        kit.joints.push_back({j.name, j.parent, j.frame, j.inverseFrame, j.tag, j.muscles});
    for (const Authoring::StaticVertexDesc& v : d.staticVertices) kit.staticVertices.push_back({v.output, v.position});
    return kit;
}

// GoogleTest builds a new fixture for each test, so each one gets its own folder and freshly
// written files and cannot see what another did to them.
class DemoFilesTest : public ::testing::Test {
protected:
    void SetUp() override { paths_ = WriteDemoFiles(folder_.path().string()); }

    ScratchFolder folder_;
    DemoPaths paths_;
};

TEST_F(DemoFilesTest, ModelLoadsInEveryWayWithTheHeadItPromises) {
    // The image comes from the written file, while the head is built again in memory; comparing
    // their counts ties the writer's output to the generator's description.
    const std::vector<unsigned char> image = ReadFileBytes(paths_.model);
    const DemoHead head = BuildDemoHead();
    const std::vector<unsigned char> fixed = ModelKit::FixedRecord(KitCopy(head.model));
    struct Load {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing;
        // they hide the differing parameters of the three load calls.
        bool (*load)(IAnimator*, const std::vector<unsigned char>&);
        bool neck;
    };
    const Load loads[] = {
        {"LoadModel", [](IAnimator* a, const std::vector<unsigned char>& b) { return a->LoadModel(b.data(), static_cast<int>(b.size())); }, true},
        {"LoadModelEx", [](IAnimator* a, const std::vector<unsigned char>& b) { return a->LoadModelEx(b.data(), static_cast<int>(b.size()), 1e-4f, 4); }, true},
        {"LoadModelExact", [](IAnimator* a, const std::vector<unsigned char>& b) { return a->LoadModelExact(b.data(), static_cast<int>(b.size())); }, true},
    };
    for (const Load& l : loads) {
        SCOPED_TRACE(l.name);
        IAnimator* animator = IAnimator::Create();
        ASSERT_TRUE(l.load(animator, image));
        EXPECT_GE(animator->GetVertexCount(), 8000);
        EXPECT_EQ(animator->GetVertexCount(), static_cast<int>(head.topology.vertexCount));
        EXPECT_GE(animator->GetMuscleCount(), 12 + 5);  // face muscles and the five carriers
        EXPECT_TRUE(animator->HasNeckZones());
        // The joints are expected to form one chain: the joint with tag 4 is the parent of the one
        // with tag 3, and the jaw and both eyes hang from that.
        Joint* neck = animator->FindJointByTag(4, nullptr);
        Joint* skull = animator->FindJointByTag(3, nullptr);
        ASSERT_NE(neck, nullptr);
        ASSERT_NE(skull, nullptr);
        EXPECT_EQ(skull->GetParent(), neck);
        for (const char* name : {kJawJoint, kLeftEyeJoint, kRightEyeJoint}) {
            ASSERT_NE(animator->FindJoint(name), nullptr) << name;
            EXPECT_EQ(animator->FindJoint(name)->GetParent(), skull) << name;
        }
        animator->Release();
    }
    // The fixed-record form of the same description: no sets, so no neck.
    IAnimator* animator = IAnimator::Create();
    ASSERT_TRUE(animator->LoadModel(fixed.data(), static_cast<int>(fixed.size())));
    // KitCopy takes over both the skinned and the static vertices, so the count must match
    // although the sets are gone.
    EXPECT_EQ(animator->GetVertexCount(), static_cast<int>(head.topology.vertexCount));
    EXPECT_FALSE(animator->HasNeckZones());
    animator->Release();

    for (const Authoring::SkinVertexDesc& v : head.model.skinVertices) ASSERT_LE(v.influences.size(), 7u);  // two carriers, five face muscles
    // The path is passed a second time as the name that begins the decoder's error messages.
    const Topology faces = DecodeFaces(ReadFileBytes(paths_.faces), paths_.faces);
    EXPECT_EQ(faces.vertexCount, head.topology.vertexCount);
    EXPECT_EQ(faces.triangles.size(), head.topology.triangles.size());
}

TEST_F(DemoFilesTest, TreeAndSequenceLoadFromFileAndMemory) {
    const std::vector<unsigned char> treeBytes = ReadFileBytes(paths_.tree);
    const std::vector<unsigned char> sequenceBytes = ReadFileBytes(paths_.sequence);
    IMMTree* fromFile = IMMTree::Create();
    IMMTree* fromMemory = IMMTree::Create();
    ASSERT_NE(fromFile->LoadFromFile(nullptr, paths_.tree.c_str(), nullptr, nullptr, 0), nullptr);
    ASSERT_NE(fromMemory->LoadFromMemory(nullptr, treeBytes.data(), static_cast<int>(treeBytes.size()), nullptr,
                                         nullptr, 0),
              nullptr);
    // Both trees come from the same bytes, so a name found in only one of them points at the way
    // it was loaded.
    for (IMMTree* tree : {fromFile, fromMemory}) {
        for (const char* name : {"aa", "ih", "ou", "PP", "FF", "sil", "JawOpen", "HeadTurn", "Blink", "Smile", "EyeL_Turn",
                                 "EyeL_Pitch", "EyeR_Turn", "EyeR_Pitch"})
            EXPECT_NE(tree->FindExpression(name), nullptr) << name;
        // Visemes are built from other expressions.
        Expression* aa = tree->FindExpression("aa");
        // This and the next check are ASSERTs because the link is dereferenced right after them.
        ASSERT_NE(aa, nullptr);
        ASSERT_GE(aa->GetLinkCount(), 1);
        EXPECT_EQ(aa->GetLink(0)->GetKind(), TargetExpression);
    }

    ISequencer* a = ISequencer::Create();
    ISequencer* b = ISequencer::Create();
    ASSERT_TRUE(a->LoadFile(paths_.sequence.c_str()));
    ASSERT_TRUE(b->LoadBuffer(sequenceBytes.data(), static_cast<int>(sequenceBytes.size())));
    for (ISequencer* s : {a, b}) {
        // For the first sequencer these comparisons are trivially true; they count on the second
        // pass, where the copy loaded from memory is held against the one loaded from the file.
        EXPECT_EQ(s->GetLength(), a->GetLength());
        EXPECT_EQ(s->GetTrackCount(), a->GetTrackCount());
        ASSERT_NE(s->FindTrack("Text"), nullptr);
        ASSERT_NE(s->FindTrack("Visemes"), nullptr);
        // Time 400 has to fall inside a clip on both tracks. If the demo sequence is retimed, this
        // time may have to move with it.
        EXPECT_EQ(s->FindTrack("Text")->ClipAt(400)->GetKind(), TextClipKind);
        EXPECT_EQ(s->FindTrack("Visemes")->ClipAt(400)->GetKind(), SegmentClipKind);
        // Both sequencers are bound to the same tree in turn, and each is unbound at the end of
        // its pass, before the trees are released below.
        s->SetTree(fromFile);
        // EYE_TRACKING stays unbound and is reported as a plain curve.
        float eyeWeight = -1;
        // The callback captures nothing and hands its result back through the user pointer. The
        // start value of -1 keeps a curve that was never reported apart from one reported as 0.
        s->EnumCurveValues(
            2000,
            [](ISequencer*, const char* name, float value, int, int32_t, void* user) {
                if (std::string(name) == "EYE_TRACKING") *static_cast<float*>(user) = value;
                return 0;
            },
            &eyeWeight);
        EXPECT_FLOAT_EQ(eyeWeight, 1.0f);
        s->SetTree(nullptr);
    }
    a->Release();
    b->Release();
    fromFile->Release();
    fromMemory->Release();
}

TEST_F(DemoFilesTest, InfoReportsTheCounts) {
    const ToolRun run = RunTavora({"info", "--json", paths_.model, paths_.tree, paths_.sequence, paths_.faces});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json j = nlohmann::json::parse(run.out);
    // The entries follow the order of the arguments: model, tree, sequence, faces.
    ASSERT_EQ(j.size(), 4u);
    const DemoHead head = BuildDemoHead();
    EXPECT_EQ(j[0]["kind"], "model image (packed)");
    // These counts are taken from the rebuilt head, so they follow a change to the generator. The
    // literals among the checks, such as the 10 neck lines and the root's name, have to be edited
    // by hand.
    EXPECT_EQ(j[0]["vertices"], head.topology.vertexCount);
    EXPECT_EQ(j[0]["muscles"].size(), head.model.muscles.size());
    EXPECT_EQ(j[0]["joints"].size(), head.model.joints.size());
    EXPECT_EQ(j[0]["vertexSets"].size(), head.model.vertexSets.size());
    EXPECT_EQ(j[0]["neckLines"], 10);
    EXPECT_EQ(j[0]["neckZones"], true);
    EXPECT_EQ(j[1]["kind"], "tree file");
    EXPECT_EQ(j[1]["root"], "DemoHead");
    // A lower bound, so that expressions can be added without touching this test.
    EXPECT_GE(j[1]["expressions"].size(), 20u);
    EXPECT_EQ(j[2]["kind"], "sequence file");
    EXPECT_EQ(j[3]["triangles"], head.topology.triangles.size());
    ISequencer* s = ISequencer::Create();
    ASSERT_TRUE(s->LoadFile(paths_.sequence.c_str()));
    // Length and track count are compared with what the engine itself reads from the file, not
    // with fixed numbers.
    EXPECT_EQ(j[2]["length"], s->GetLength());
    EXPECT_EQ(j[2]["tracks"].size(), static_cast<std::size_t>(s->GetTrackCount()));
    s->Release();

    const ToolRun text = RunTavora({"info", paths_.model});
    EXPECT_EQ(text.exitCode, 0);
    // The text form is only sampled: two names must appear, the first being that of a vertex set.
    EXPECT_NE(text.out.find("Neck_Zone_0"), std::string::npos);
    EXPECT_NE(text.out.find("Zygomatic_L"), std::string::npos);
}

// Mean position of the vertices of one set of the demo head.
V3 Mean(const std::vector<V3>& positions, const std::vector<std::uint32_t>& members) {
    // The set must not be empty: 1.0f / 0 is infinity and the mean would be no number, so the test
    // below asserts that its sets have members before averaging. The members are indexes into the
    // positions and are not range-checked here.
    V3 sum;
    for (std::uint32_t v : members) sum += positions[v];
    return sum * (1.0f / static_cast<float>(members.size()));
}

TEST_F(DemoFilesTest, JawOpensTheMouthAndTheNeckFollowsTheHead) {
    Session session;
    session.LoadModel(paths_.model);
    session.LoadTree(paths_.tree);
    ASSERT_EQ(session.Prepare(), 2);
    const DemoHead head = BuildDemoHead();
    // The sets are looked up by name in the rebuilt head, and their members are then used directly
    // as indexes into the posed positions.
    std::vector<std::uint32_t> jaw, zone;
    for (const auto& set : head.model.vertexSets) {
        if (set.name == "Jaw") jaw = set.members;
        if (set.name == "Neck_Zone_0") zone = set.members;
    }
    ASSERT_FALSE(jaw.empty());
    ASSERT_FALSE(zone.empty());
    std::vector<V3> rest, open, turned;
    // Without any weights this gives the rest pose, the baseline for both other poses and the one
    // in which the chin and lip vertices are picked.
    session.PoseFrame({}, rest);
    session.PoseFrame({{"JawOpen", 1.0f}}, open);
    session.PoseFrame({{"HeadTurn", 1.0f}}, turned);
    // The front of the jaw drops by centimetres; the middle of the upper lip
    // stays (towards the corners it follows the jaw a little).
    std::vector<std::uint32_t> chin, upperLip;
    // Larger x is further to the front of the face and larger z is higher, so this keeps the front
    // part of the jaw set.
    for (std::uint32_t v : jaw)
        if (rest[v].x > 7.5f) chin.push_back(v);
    // The lip is picked by a box in the rest pose: a vertex at (9, 0.2, -3.5) is taken, one at (9,
    // 1, -3.5) lies too far towards a corner. A change to the head's shape or scale can empty the
    // box, which the assertion below reports.
    for (std::uint32_t v = 0; v < rest.size(); ++v)
        if (rest[v].x > 8.5f && std::fabs(rest[v].y) < 0.6f && rest[v].z > -3.9f && rest[v].z < -3.0f) upperLip.push_back(v);
    ASSERT_FALSE(chin.empty());
    ASSERT_FALSE(upperLip.empty());
    // With the chin's mean at -6 at rest, it would have to end below -7 here, while the lip may
    // move by no more than 0.01 either way.
    EXPECT_LT(Mean(open, chin).z, Mean(rest, chin).z - 1.0f);
    EXPECT_NEAR(Mean(open, upperLip).z, Mean(rest, upperLip).z, 0.01f);
    // The neck twists by part of the head's turn: it moves, but less than
    // the top ring inside the head.
    const float neckShift = Length(Mean(turned, zone) - Mean(rest, zone));
    EXPECT_GT(neckShift, 0.05f);
    std::vector<std::uint32_t> upper;
    // Searching backwards from position 0 can match only at the start of the name, so this tests
    // for a prefix. The assertion below then makes sure the set holds the single vertex that is
    // compared.
    for (const auto& set : head.model.vertexSets)
        if (set.name.rfind("Neck_Upper_0", 0) == 0) upper = set.members;
    ASSERT_EQ(upper.size(), 1u);
    EXPECT_LT(neckShift, Length(turned[upper[0]] - rest[upper[0]]));
}

}  // namespace
}  // namespace Tavora::Tool

namespace Tavora::Tool {
namespace {

// The contact sheet's labels name the viseme of the segment clip at a time.
TEST(DemoSegments, SessionNamesTheSegmentAtEachTime) {
    // The short name comes from the using declaration further up: both blocks reopen the same
    // unnamed namespace.
    ScratchFolder folder;
    const DemoPaths paths = WriteDemoFiles(folder.path().string());
    Session session;
    session.LoadModel(paths.model);
    session.LoadTree(paths.tree);
    session.LoadSequence(paths.sequence);
    session.Prepare();
    // The expected codes come from the generator's description, while the session reads the
    // written file, so the check covers the writer and the loader as well.
    const Authoring::SequenceDesc sequence = BuildDemoSequence();
    int checked = 0;
    for (const Authoring::TrackDesc& track : sequence.tracks)
        for (const Authoring::ClipDesc& clip : track.clips) {
            if (clip.kind != Authoring::ClipKind::Segments) continue;
            for (const Authoring::SegmentDesc& s : clip.segments) {
                // Segment times count from the start of their clip. A clip at 100 with a segment
                // at 40 of length 60 is asked at 100 + 40 + 30 = 170, the segment's middle, away
                // from the borders it shares with its neighbours.
                EXPECT_EQ(session.SegmentAt(clip.start + s.start + s.length / 2), s.code) << s.start;
                ++checked;
            }
            // Just past the clip there must be no name. Another segment clip starting within 10 of
            // this end would break the check.
            EXPECT_EQ(session.SegmentAt(clip.start + clip.duration + 10), "");
        }
    // Without segment clips the loops would compare nothing and pass; this demands at least 11
    // comparisons.
    EXPECT_GT(checked, 10);
    EXPECT_EQ(session.SegmentAt(0), "sil");  // the lead before the first word
}

}  // namespace
}  // namespace Tavora::Tool
