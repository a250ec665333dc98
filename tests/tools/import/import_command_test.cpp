// tavora import on meshes drawn elsewhere: Debian's Assimp test models.
// The imported head speaks, its lips and lids move, and no triangle
// stretches far beyond its rest size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "common/file_bytes.h"
#include "common/session.h"
#include "import/import_head.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

using Testing::RunTavora;
using Testing::ScratchFolder;
using Testing::ToolRun;

const std::string kModels = "/usr/share/assimp/models/";  // package assimp-testmodels
const std::string kMrFixit = kModels + "IQM/mrfixit.iqm";
const std::string kHere = std::filesystem::path(__FILE__).parent_path().string();

// The longest edge of each triangle over its rest length, at its worst.
float WorstStretch(const Topology& faces, const std::vector<V3>& rest, const std::vector<V3>& posed) {
    float worst = 0;
    for (const Triangle& t : faces.triangles)
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = t.v[static_cast<std::size_t>(k)], b = t.v[static_cast<std::size_t>((k + 1) % 3)];
            const float before = Length(rest[a] - rest[b]);
            if (before < 1e-4f) continue;
            worst = std::max(worst, Length(posed[a] - posed[b]) / before);
        }
    return worst;
}

float LargestMove(const std::vector<V3>& rest, const std::vector<V3>& posed) {
    float largest = 0;
    for (std::size_t v = 0; v < rest.size(); ++v) largest = std::max(largest, Length(posed[v] - rest[v]));
    return largest;
}

class MrFixit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(kMrFixit)) << kMrFixit << " is missing (Debian package assimp-testmodels)";
    }
    ScratchFolder folder;
};

TEST_F(MrFixit, ImportsAndSpeaksWithLipsAndLidsThatMoveWithoutTearing) {
    const ToolRun imported = RunTavora({"import", kMrFixit, "--forward", "+X", "--scale", "23", "--landmarks",
                                        kHere + "/mrfixit-landmarks.json", "--out", folder / "head"});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_NE(imported.out.find("landmarks: read from"), std::string::npos) << imported.out;
    // Assimp reads the mesh; the joints come from the file itself.
    EXPECT_NE(imported.out.find("skeleton: 75 joints read from the IQM file"), std::string::npos) << imported.out;
    EXPECT_NE(imported.out.find("joints found: neck = Neck, head = Head"), std::string::npos) << imported.out;
    EXPECT_TRUE(std::filesystem::exists(folder / "head/preview.png"));

    Session session;
    session.LoadModel(folder / "head/head.model");
    session.LoadTree(folder / "head/head.tree");
    EXPECT_EQ(session.Prepare(), 2);  // both eyes tracked
    ASSERT_NE(session.Faces(), nullptr);
    std::vector<V3> rest, posed;
    session.PoseFrame({}, rest);
    // Neck base to crown, in centimetres once scaled (1.37 of the file's units).
    const float headHeight = 31.5f;
    for (const char* pose : {"sil", "PP", "FF", "TH", "DD", "kk", "CH", "SS", "nn", "RR", "aa", "E", "ih", "oh", "ou",
                             "Blink", "Smile", "Frown", "BrowRaise", "JawOpen"}) {
        session.PoseFrame({{pose, 1.0f}}, posed);
        EXPECT_LT(WorstStretch(*session.Faces(), rest, posed), 3.0f) << pose;
        // Nothing flies off: no vertex moves by more than a quarter of the head.
        EXPECT_LT(LargestMove(rest, posed), 0.25f * headHeight) << pose;
    }
    // The head turns by its joints: the skin between head and body, blended
    // by the file's own weights, stretches but does not tear.
    for (const char* pose : {"HeadTurn", "HeadNod", "HeadTilt"}) {
        session.PoseFrame({{pose, 1.0f}}, posed);
        EXPECT_LT(WorstStretch(*session.Faces(), rest, posed), 3.0f) << pose;
    }
    session.PoseFrame({{"aa", 1.0f}}, posed);
    EXPECT_GT(LargestMove(rest, posed), 0.5f) << "the open vowel opens the mouth";
    session.PoseFrame({{"Blink", 1.0f}}, posed);
    EXPECT_GT(LargestMove(rest, posed), 0.5f) << "the blink moves the lids";

    const ToolRun said = RunTavora({"say", "Hello there.", "--model", folder / "head/head.model", "--tree",
                                    folder / "head/head.tree", "--size", "96", "--out", folder / "said"});
    EXPECT_EQ(said.exitCode, 0) << said.err;
}

// The neck between its rings is rebuilt from lines that run from the
// shoulders to the head: turning the head bends it smoothly, and every
// vertex between the rings moves between the neck joint (which stays) and
// the head joint: no further than the head would carry it, the higher
// ones further.
TEST_F(MrFixit, TurningTheHeadBendsTheNeckBetweenItsRings) {
    Import::ImportOptions o;
    o.mesh = kMrFixit;
    o.landmarks = kHere + "/mrfixit-landmarks.json";
    o.forward = "+X";
    o.scale = 23;
    const Import::ImportedHead head = Import::ImportHead(o);
    Import::ImportPaths paths;
    Import::WriteImportedHead(head, folder / "head", paths);
    std::vector<std::uint32_t> between, tops;
    for (const auto& set : head.model.vertexSets) {
        if (set.name.rfind("Neck_Zone_", 0) == 0) between.insert(between.end(), set.members.begin(), set.members.end());
        if (set.name.rfind("Neck_Upper_", 0) == 0) tops.insert(tops.end(), set.members.begin(), set.members.end());
    }
    ASSERT_EQ(tops.size(), 10u);
    ASSERT_GE(between.size(), 4u);  // a coarse neck: a few rows of vertices

    Session session;
    session.LoadModel(paths.model);
    session.LoadTree(paths.tree);
    session.Prepare();
    EXPECT_TRUE(session.Animator().HasNeckZones());
    std::vector<V3> rest, posed;
    session.PoseFrame({}, rest);
    for (const char* pose : {"HeadTurn", "HeadNod", "HeadTilt"}) {
        session.PoseFrame({{pose, 1.0f}}, posed);
        EXPECT_LT(WorstStretch(*session.Faces(), rest, posed), 3.0f) << pose;
        // The head joint's skinning matrix: row-major, points as rows.
        const float* m = session.Animator().FindJoint("Head")->GetCompositeMatrix();
        auto carried = [&](V3 p) {
            return V3{p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                      p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
        };
        float top = 0;
        for (std::uint32_t v : tops) top = std::max(top, Length(carried(rest[v]) - rest[v]));
        ASSERT_GT(top, 0.5f) << pose << ": the head turns";
        std::vector<std::pair<float, float>> moves;  // height, distance moved
        for (std::uint32_t v : between) {
            EXPECT_LE(Length(posed[v] - rest[v]), Length(carried(rest[v]) - rest[v]) + 0.01f) << pose << ", vertex " << v;
            moves.push_back({rest[v].z, Length(posed[v] - rest[v])});
        }
        std::sort(moves.begin(), moves.end());
        float lower = 0, upper = 0;
        const std::size_t half = moves.size() / 2;
        for (std::size_t i = 0; i < moves.size(); ++i) (i < half ? lower : upper) += moves[i].second;
        EXPECT_LT(lower / static_cast<float>(half), upper / static_cast<float>(moves.size() - half)) << pose;
        EXPECT_GT(upper, 0) << pose << ": the neck follows the head";
    }
}

// What does not look like a head is refused: exit code 1, the guess's
// reasons and the settings to try on one line, and no folder written. None
// of these is a head in any orientation.
TEST_F(MrFixit, WhatDoesNotLookLikeAHeadIsRefusedAndWritesNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* sure;
    };
    const std::vector<Case> cases{
        {"Assimp's cube", {"import", kModels + "OBJ/box.obj"}, "16% sure"},
        {"a spider", {"import", kModels + "OBJ/spider.obj"}, "15% sure"},
        {"teapots", {"import", kModels + "Collada/teapots.DAE"}, "29% sure"},
        {"an engine", {"import", kModels + "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb"}, "17% sure"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--out", folder / "out"});
        const ToolRun run = RunTavora(args);
        EXPECT_EQ(run.exitCode, 1) << c.what;
        for (const std::string& part : {std::string("does not look like a head"), std::string(c.sure),
                                        std::string("below the 50%"), std::string("24 right-angle orientations"),
                                        std::string("--landmarks FILE"), std::string("--force")})
            EXPECT_NE(run.err.find(part), std::string::npos) << c.what << ": " << part << " in " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
        EXPECT_FALSE(std::filesystem::exists(folder / "out")) << c.what;
    }
}

// With default flags Mr. Fixit's face is found: his face has no nose, but
// his jaw stands out in front of his brow, which the back of his head does
// not; the axes that show it are taken, and a file in units of a head's
// height is scaled to a human head's.
TEST_F(MrFixit, WithDefaultFlagsHisFaceIsFoundTurnedAndScaled) {
    const ToolRun run = RunTavora({"import", kMrFixit, "--out", folder / "head"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("axes: --up +Y --forward +X"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("scale: --scale 17 (the head 1.15 units tall"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("the jaw 14% in front of the brow"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("is --scale right?"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::exists(folder / "head/head.model"));
}

// --force rigs what is refused all the same and says how sure the guess was.
TEST_F(MrFixit, ForcedTheGuessIsRiggedAndSaid) {
    const ToolRun run = RunTavora({"import", kModels + "OBJ/box.obj", "--force", "--out", folder / "head"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("landmarks: guessed (confidence 16%)"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::exists(folder / "head/head.model"));
}

TEST(ImportBadInput, EachFaultIsOneLineAndExitCodeOne) {
    ScratchFolder folder;
    const std::string junk = folder / "junk.obj", lines = folder / "lines.obj", missingPoint = folder / "missing.json",
                      outside = folder / "outside.json", notJson = folder / "bad.json", map = folder / "map.json";
    auto write = [](const std::string& path, const std::string& text) {
        WriteFileBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
    };
    write(junk, "hello");
    write(lines, "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nl 2 3\n");
    // The fixture's landmarks without the nose, and with the chin a long way off.
    const std::vector<unsigned char> good = ReadFileBytes(kHere + "/mrfixit-landmarks.json");
    std::string text(good.begin(), good.end());
    std::string noNose = text;
    noNose.erase(noNose.find("\"nose_tip\""), noNose.find("\"jaw_pivot\"") - noNose.find("\"nose_tip\""));
    write(missingPoint, noNose);
    std::string farChin = text;
    farChin.replace(farChin.find("[0.96, 6.88, 0.0]"), 17, "[0.96, 60.0, 0.0]");
    write(outside, farChin);
    write(notJson, "{\"points\": ");
    // Half a million levels: enough to overflow the stack of any recursive walk.
    const std::string deepLandmarks = folder / "deep.json", deepMap = folder / "deep-map.json";
    write(deepLandmarks, "{\"points\": " + std::string(500000, '[') + std::string(500000, ']') + "}");
    write(deepMap, "{\"head\": " + std::string(100, '{') + std::string(100, '}') + "}");
    write(map, "{\"head\": \"NoSuchJoint\"}");
    const std::string headMap = folder / "head-map.json";
    write(headMap, "{\"neck\": \"nodes[1]\", \"head\": \"nodes[2]\"}");
    const std::string skin = kModels + "glTF2/simple_skin/simple_skin.gltf";
    const std::string landmarks = kHere + "/mrfixit-landmarks.json";

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases{
        {"a file Assimp cannot read", {"import", junk}, "cannot read the mesh"},
        {"a missing file", {"import", folder / "none.fbx"}, "cannot read the mesh"},
        {"a mesh with no triangles", {"import", lines}, "the mesh has no triangles"},
        {"a required landmark missing", {"import", kMrFixit, "--landmarks", missingPoint}, "\"nose_tip\" is missing"},
        {"a landmark far outside the mesh", {"import", kMrFixit, "--landmarks", outside}, "\"chin\" lies far outside the mesh"},
        {"a landmark file that is not JSON", {"import", kMrFixit, "--landmarks", notJson}, "not valid JSON"},
        {"landmarks nested 500,000 deep", {"import", kMrFixit, "--landmarks", deepLandmarks}, "nested deeper than 64"},
        {"a joint map nested 100 deep", {"import", skin, "--joints", deepMap}, "nested deeper than 64"},
        {"a skeleton without a head joint", {"import", skin}, "the skeleton has no head joint"},
        {"a map naming a joint the mesh lacks", {"import", skin, "--joints", map}, "no joint \"NoSuchJoint\" (its joints: \"nodes[1]\", \"nodes[2]\")"},
        {"a flat strip to guess a face on", {"import", skin, "--joints", headMap}, "cannot be guessed"},
        {"up and forward the same axis", {"import", kMrFixit, "--up", "+Y", "--forward", "-Y"}, "at right angles"},
        {"an axis that is none", {"import", kMrFixit, "--up", "+W"}, "expected an axis"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--out", folder / "out"});
        const ToolRun run = RunTavora(args);
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
        EXPECT_FALSE(std::filesystem::exists(folder / "out/head.model")) << c.what;
    }
}

}  // namespace
}  // namespace Tavora::Tool
