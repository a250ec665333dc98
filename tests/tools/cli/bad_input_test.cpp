// Bad files and arguments end with exit code 1 and one line that names the
// file and what is wrong; never a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "common/faces_file.h"
#include "common/file_bytes.h"
#include "demo/demo_files.h"
#include "modelkit/modelkit.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

using Testing::RunTavora;
using Testing::ScratchFolder;
using Testing::ToolRun;

// The first n bytes as a new vector. n must not pass bytes.size(), or the end iterator would lie
// outside the vector; the callers here pass half the size.
std::vector<unsigned char> Prefix(const std::vector<unsigned char>& bytes, std::size_t n) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)};
}

TEST(BadInput, EachFaultNamesTheFileOnOneLine) {
    ScratchFolder folder;
    const DemoPaths good = WriteDemoFiles(folder.path().string());
    const std::vector<unsigned char> model = ReadFileBytes(good.model);
    const std::vector<unsigned char> sequence = ReadFileBytes(good.sequence);
    // This copy is not const because its first byte is spoiled on the next line. The same spoiled
    // copy is later the base of badRecord, which has to put the right byte back first.
    std::vector<unsigned char> tree = ReadFileBytes(good.tree);
    tree[0] = 'X';
    const std::string truncated = folder / "truncated.model", wrongMagic = folder / "wrong.tree",
                      cut = folder / "cut.sequence", missing = folder / "missing.model";
    // Half of a file keeps its start intact, so the reader gets past the first bytes and must
    // notice the end by itself.
    WriteFileBytes(truncated, Prefix(model, model.size() / 2));
    WriteFileBytes(wrongMagic, tree);
    WriteFileBytes(cut, Prefix(sequence, sequence.size() / 2));
    // One bad byte in each format: the model's vertex count, the kind of
    // the tree's first record and of the sequence's first clip (after the
    // file header and the first track's header and name).
    std::vector<unsigned char> badCount = model, badRecord = tree, badClip = sequence;
    // The count starts at byte 8, and 8 + 3 is its highest byte in little-endian order. With 0x7F
    // there the count is at least 0x7F000000, about 2.1 billion vertices, which the bytes left in
    // the file cannot hold. The error is expected to point at the start of the count, offset 8,
    // not at the changed byte.
    badCount[8 + 3] = 0x7F;
    // Undoes the X written above, so that the magic check passes and the bad record is the one
    // fault left in this file.
    badRecord[0] = 'M';
    // The first record follows the 32-byte file header, so its kind is at offset 32, the offset
    // the two cases for this file look for.
    badRecord[32] = 9;
    // 32 bytes of file header, 32 of track header, 4 for the name's length, then the name itself.
    // The length is read from its lowest byte alone, which is enough for a name under 256 bytes.
    // With a name of 5 bytes the first clip would start at 32 + 32 + 4 + 5 = 73.
    const std::size_t firstClip = 32 + 32 + 4 + sequence[32 + 32];
    badClip[firstClip] = 9;
    const std::string badModel = folder / "count.model", badTree = folder / "record.tree",
                      badSequence = folder / "clip.sequence";
    WriteFileBytes(badModel, badCount);
    WriteFileBytes(badTree, badRecord);
    WriteFileBytes(badSequence, badClip);
    // The offset depends on the length of the first track's name, so the expected text is built
    // from the computed position and not written out as a number.
    const std::string clipAt = "(byte offset " + std::to_string(firstClip) + ")";
    // A well-formed image whose only vertex is not a number, and a faces
    // file beside a good model that names a vertex the model lacks.
    const std::string notFinite = folder / "nan.model";
    ModelKit::ModelDesc nan;
    nan.skinVertices.push_back({0, {std::nanf(""), 0, 0}, {}, {}});
    WriteFileBytes(notFinite, ModelKit::Packed(nan));
    // The two names differ only in their extension. The render case passes just the model, yet
    // expects the error to name the faces file, so the command has to find that file through the
    // model's name.
    const std::string badFacesModel = folder / "faces.model", badFaces = folder / "faces.faces";
    WriteFileBytes(badFacesModel, model);
    Topology topology;
    // The triangle's corners 0, 1 and 2 are well within this count, so the file agrees with
    // itself. Its fault shows only when the count, 1,073,741,824, is compared with the model's.
    topology.vertexCount = 1u << 30;
    topology.triangles.push_back({{0, 1, 2}, Material::Skin});
    WriteFileBytes(badFaces, EncodeFaces(topology));
    const std::string badIndex = folder / "index.faces";
    Topology pastTheEnd;
    // Three vertices allow the numbers 0 to 2, so the corner 7 is wrong by the file's own count.
    // No model is needed to see it, which is why plain info is enough for this case.
    pastTheEnd.vertexCount = 3;
    pastTheEnd.triangles.push_back({{0, 1, 7}, Material::Skin});
    WriteFileBytes(badIndex, EncodeFaces(pastTheEnd));
    // A FIFO that nobody writes would hold open() for ever, and a device
    // never ends: both are refused before a byte is read.
    const std::string fifo = folder / "pipe.tree";
    // An ASSERT, because without the FIFO the cases that use it would fail for a different reason,
    // a missing file.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    // file is the path the error must contain and reason is a part of its wording. The path is not
    // always an input: for an output in a missing folder it is the output's own path.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string file;
        std::string reason;
    };
    // Each command that takes several files gets good ones for all but the one under test, so the
    // path in the error shows that the right file was blamed. Several faults appear twice, once
    // through info and once through render or play, because both ways of reading a file must
    // report it.
    const std::vector<Case> cases{
        {"truncated model", {"render", "--model", truncated, "--out", folder / "x.png"}, truncated, "byte offset"},
        {"truncated model, info", {"info", truncated}, truncated, "byte offset"},
        {"tree with a wrong magic",
         {"play", "--model", good.model, "--tree", wrongMagic, "--sequence", good.sequence, "--out", folder / "x.glb"},
         wrongMagic,
         "magic"},
        {"sequence cut in the middle",
         {"play", "--model", good.model, "--tree", good.tree, "--sequence", cut, "--out", folder / "x.glb"},
         cut,
         "sequence"},
        {"sequence cut in the middle, info", {"info", cut}, cut, "sequence"},
        {"model with a bad byte", {"info", badModel}, badModel, "bytes left (byte offset 8)"},
        {"tree with a bad byte", {"info", badTree}, badTree, "kind or sizes do not fit where it stands (byte offset 32)"},
        {"tree with a bad byte, play",
         {"play", "--model", good.model, "--tree", badTree, "--sequence", good.sequence, "--out", folder / "x.glb"},
         badTree,
         "(byte offset 32)"},
        {"sequence with a bad byte", {"info", badSequence}, badSequence, "clip kind 9 is none of"},
        {"sequence with a bad byte, play",
         {"play", "--model", good.model, "--tree", good.tree, "--sequence", badSequence, "--out", folder / "x.glb"},
         badSequence,
         clipAt},
        {"model with a position that is not a number", {"render", "--model", notFinite, "--out", folder / "x.png"},
         notFinite, "finite"},
        {"faces file for another model", {"render", "--model", badFacesModel, "--out", folder / "x.png"}, badFaces,
         "vertices"},
        {"faces file naming a vertex past its count", {"info", badIndex}, badIndex,
         "triangle 0 names vertex 7 of 3 (byte offset 24)"},
        {"missing file", {"info", missing}, missing, "cannot open"},
        {"missing model", {"render", "--model", missing, "--out", folder / "x.png"}, missing, "cannot open"},
        {"a folder as the model", {"render", "--model", folder.path().string(), "--out", folder / "x.png"},
         folder.path().string(), "is a folder"},
        {"a folder as the sequence",
         {"play", "--model", good.model, "--tree", good.tree, "--sequence", folder.path().string(), "--out",
          folder / "x.glb"},
         folder.path().string(),
         "is a folder"},
        {"a .glb in a folder that does not exist",
         {"play", "--model", good.model, "--tree", good.tree, "--sequence", good.sequence, "--fps", "2", "--out",
          folder / "no-such-folder/p.glb"},
         folder / "no-such-folder/p.glb",
         "cannot create"},
        {"a PNG in a folder that does not exist",
         {"render", "--model", good.model, "--out", folder / "no-such-folder/x.png"}, folder / "no-such-folder/x.png",
         "cannot create"},
        {"a FIFO as the file", {"info", fifo}, fifo, "not a regular file"},
        {"a FIFO as the tree",
         {"play", "--model", good.model, "--tree", fifo, "--sequence", good.sequence, "--out", folder / "x.glb"}, fifo,
         "not a regular file"},
        {"an endless device as the model", {"render", "--model", "/dev/zero", "--out", folder / "x.png"}, "/dev/zero",
         "not a regular file"},
        {"an endless device as the viseme map", {"say", "Hi.", "--visemes", "/dev/urandom", "--out", folder / "say"},
         "/dev/urandom", "not a regular file"},
        {"frames into a path that is a file",
         {"play", "--model", good.model, "--tree", good.tree, "--sequence", good.sequence, "--fps", "2", "--out",
          good.tree},
         good.tree,
         "folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The path and the reason are looked for separately, so the text between them may change
        // without breaking the test.
        const ToolRun run = RunTavora(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.file), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        // The first newline must also be the last character, which means exactly one line. On
        // empty output both sides would be npos, since 0 - 1 wraps to the largest size; the two
        // searches above already fail in that case.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

TEST(BadInput, InfoPrintsTheGoodFilesBesideAFolder) {
    ScratchFolder folder;
    const DemoPaths good = WriteDemoFiles(folder.path().string());
    // The folder stands between the two good files, so the command must carry on after an error to
    // reach the sequence. One bad argument still makes the exit code 1.
    const ToolRun run = RunTavora({"info", "--json", good.tree, folder.path().string(), good.sequence});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(folder.path().string() + ": is a folder"), std::string::npos) << run.err;
    // The error goes to the error stream, so standard output must stay a whole JSON document that
    // parses.
    const nlohmann::json j = nlohmann::json::parse(run.out);
    // An ASSERT, because the lines below index both entries. The folder leaves no entry of its
    // own, and the good files keep the order of the arguments.
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0]["file"], good.tree);
    EXPECT_EQ(j[1]["file"], good.sequence);
}

TEST(BadInput, AGlbWithoutFacesIsWrittenWithAWarning) {
    ScratchFolder folder;
    const DemoPaths good = WriteDemoFiles(folder.path().string());
    // The model itself stays good; without its faces file there are no triangles to write, so the
    // result is a warning and exit code 0 and not an error.
    std::filesystem::remove(good.faces);
    const ToolRun run = RunTavora({"play", "--model", good.model, "--tree", good.tree, "--sequence", good.sequence,
                                   "--fps", "2", "--out", folder / "points.glb"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("warning"), std::string::npos);
    EXPECT_NE(run.err.find("points only"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::exists(folder / "points.glb"));
}

TEST(BadInput, ArgumentMessagesSayWhatIsWrong) {
    ScratchFolder folder;
    const DemoPaths good = WriteDemoFiles(folder.path().string());
    // Neither this list nor render below has an --out. Each case adds its own, along with the
    // argument under test.
    const std::vector<std::string> play{"play", "--model", good.model, "--tree", good.tree, "--sequence", good.sequence};
    // args is taken by value, so adding to it leaves the shared play and render lists as they were
    // for the next case.
    auto with = [](std::vector<std::string> args, std::vector<std::string> more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const std::vector<std::string> render{"render", "--model", good.model, "--tree", good.tree};
    struct Case {
        std::vector<std::string> args;
        // Every one of these must appear in the error, usually the argument at fault and what was
        // expected of it.
        std::vector<std::string> says;
    };
    // nan and inf have cases of their own because nan compares false with both ends of a range: a
    // check for below the low end or above the high end would let it through. That is why
    // Smile=nan is expected to say finite, while 5 and -1.5 are told the range.
    const std::vector<Case> cases{
        {{"frobnicate"}, {"unknown command frobnicate", "demo, import, info, lipsync, live, play, render, say"}},
        {{}, {"no command", "demo, import, info, lipsync, live, play, render, say"}},
        {{"demo", "--fps", "nan"}, {"--fps", "not a finite number"}},
        {with(play, {"--fps", "inf", "--out", folder / "x.glb"}), {"--fps", "not a finite number"}},
        {with(play, {"--fps", "1000", "--out", folder / "x.glb"}), {"--fps", "outside [1, 240]"}},
        {with(play, {"--look-at", "1,nan,3", "--out", folder / "x.glb"}), {"--look-at", "X,Y,Z"}},
        {with(render, {"--expression", "Smile=5", "--out", folder / "x.png"}), {"Smile=5", "[-1, 1]"}},
        {with(render, {"--expression", "Smile=-1.5", "--out", folder / "x.png"}), {"Smile=-1.5", "[-1, 1]"}},
        {with(render, {"--expression", "Smile=nan", "--out", folder / "x.png"}), {"Smile=nan", "finite"}},
        {with(render, {"--out", folder / "x.jpg"}), {"x.jpg", "PNG files only"}},
        {with(play, {"--out", folder / "x.mp4"}), {"x.mp4", ".glb file or a folder"}},
        {with(render, {"--view", "shoulders", "--out", folder / "x.png"}), {"--view", "shoulders", "face, head, body"}},
        {with(render, {"--orbit", "nan", "--out", folder / "x.png"}), {"--orbit", "not a finite number"}},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTavora(c.args);
        // The last argument labels the case in a failure. The case with no arguments needs its own
        // label, since back() on an empty vector is undefined.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
        EXPECT_EQ(run.exitCode, 1);
        for (const std::string& word : c.says) EXPECT_NE(run.err.find(word), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
    // The refusal must come before anything is created under the refused name.
    EXPECT_FALSE(std::filesystem::exists(folder / "x.jpg"));
    // The ends of the range are values an expression takes.
    EXPECT_EQ(RunTavora(with(render, {"--expression", "Smile=-1", "--out", folder / "x.png"})).exitCode, 0);
}

TEST(BadInput, ArgumentsAreRefusedWithExitCodeOne) {
    ScratchFolder folder;
    const DemoPaths good = WriteDemoFiles(folder.path().string());
    // These cases check only that the command fails and says something, not the wording. Among
    // them are a play without its tree, sequence and output, an expression without a value, one
    // the files do not have, a look-at point with two numbers in place of three, and --compress
    // together with a baked file.
    const std::vector<std::vector<std::string>> cases{
        {},
        {"bogus"},
        {"demo", "--fps", "abc"},
        {"play", "--model", good.model},
        {"render", "--model", good.model, "--tree", good.tree, "--expression", "Smile", "--out", folder / "x.png"},
        {"render", "--model", good.model, "--tree", good.tree, "--expression", "NoSuch=1", "--out", folder / "x.png"},
        {"play", "--model", good.model, "--tree", good.tree, "--sequence", good.sequence, "--look-at", "1,2", "--out",
         folder / "x.glb"},
        {"play", "--model", good.model, "--tree", good.tree, "--sequence", good.sequence, "--gltf", "points", "--out",
         folder / "x.glb"},
        {"play", "--model", good.model, "--tree", good.tree, "--sequence", good.sequence, "--gltf", "bake",
         "--compress", "--out", folder / "x.glb"},
    };
    for (const auto& args : cases) {
        const ToolRun run = RunTavora(args);
        EXPECT_EQ(run.exitCode, 1) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(run.err.empty());
    }
    // Asking for help is a success, both alone and after a command's name, unlike a run with no
    // arguments at all, which is the first case above.
    EXPECT_EQ(RunTavora({"--help"}).exitCode, 0);
    EXPECT_EQ(RunTavora({"info", "--help"}).exitCode, 0);
    const ToolRun version = RunTavora({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.out.find("tavora"), std::string::npos);
}

}  // namespace
}  // namespace Tavora::Tool
