// tavora demo end to end in a scratch folder: the baked glTF binary is
// valid, the pictures decode and show the mouth moving.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "common/file_bytes.h"
#include "render/image.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

using Testing::RunTavora;
using Testing::ScratchFolder;
using Testing::StreamSeconds;
using Testing::ToolRun;

// Copies four bytes because at need not be aligned for a 32-bit read. The value comes out in the
// machine's own byte order, which matches glTF's little-endian numbers on a little-endian machine.
// The caller must keep at + 4 within b.
std::uint32_t Word(const std::vector<unsigned char>& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// glTF's numbers for component types: 5120 and 5121 are one byte wide, 5122 and 5123 two, and the
// rest are taken as four.
std::size_t ComponentBytes(int type) { return type == 5120 || type == 5121 ? 1 : type == 5122 || type == 5123 ? 2 : 4; }
std::size_t Components(const std::string& type) {
    return type == "SCALAR" ? 1 : type == "VEC2" ? 2 : type == "VEC3" ? 3 : type == "VEC4" ? 4 : type == "MAT4" ? 16 : 0;
}

// Checks the container and returns its JSON chunk.
nlohmann::json CheckGlb(const std::vector<unsigned char>& glb) {
    // The least a file with both chunks can be: a 12-byte header and two chunk headers of 8 bytes
    // each.
    EXPECT_GE(glb.size(), 28u);
    EXPECT_EQ(Word(glb, 0), 0x46546C67u);  // "glTF"
    EXPECT_EQ(Word(glb, 4), 2u);
    EXPECT_EQ(Word(glb, 8), glb.size());
    const std::uint32_t jsonLength = Word(glb, 12);
    EXPECT_EQ(Word(glb, 16), 0x4E4F534Au);  // "JSON"
    // The JSON text starts at byte 20, after the file header and its own chunk header. With 1000
    // bytes of JSON the second chunk's length is at 1020, its type at 1024 and its data at 1028.
    const std::size_t binAt = 20 + jsonLength;
    EXPECT_LE(binAt + 8, glb.size());
    EXPECT_EQ(Word(glb, binAt + 4), 0x004E4942u);  // "BIN\0"
    const std::uint32_t binLength = Word(glb, binAt);
    EXPECT_EQ(binAt + 8 + binLength, glb.size());
    nlohmann::json j = nlohmann::json::parse(glb.begin() + 20, glb.begin() + static_cast<std::ptrdiff_t>(binAt));
    EXPECT_EQ(j["asset"]["version"], "2.0");
    // The buffer may be a little shorter than the chunk, because chunks are padded to a multiple
    // of 4 bytes.
    EXPECT_LE(j["buffers"][0]["byteLength"].get<std::size_t>(), binLength);
    const std::size_t bufferLength = j["buffers"][0]["byteLength"];
    for (const auto& view : j["bufferViews"])
        EXPECT_LE(view.value("byteOffset", 0u) + view["byteLength"].get<std::size_t>(), bufferLength);
    for (const auto& a : j["accessors"]) {
        if (!a.contains("bufferView")) continue;  // zeros, or sparse
        const auto& view = j["bufferViews"][a["bufferView"].get<std::size_t>()];
        // The size with values packed end to end: 10 VEC3 values of 4-byte components need 10 * 3
        // * 4 = 120 bytes.
        const std::size_t bytes = a["count"].get<std::size_t>() * Components(a["type"]) * ComponentBytes(a["componentType"]);
        EXPECT_LE(a.value("byteOffset", 0u) + bytes, view["byteLength"].get<std::size_t>());
    }
    return j;
}

// Counts pixels, not channels: a pixel that differs in all three colours adds one. The loop runs
// over a's size and reads b at the same places, so b must be at least as large.
std::size_t DifferingPixels(const Image& a, const Image& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3)
        if (std::memcmp(&a.rgb[i], &b.rgb[i], 3) != 0) ++n;
    return n;
}

TEST(DemoCommand, WritesAValidAnimationAndPictures) {
    ScratchFolder folder;
    const std::string out = folder / "demo";
    const ToolRun run = RunTavora({"demo", "--out", out, "--fps", "10", "--size", "160", "--gltf", "bake"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("ms per frame"), std::string::npos);
    EXPECT_NE(run.out.find("vertices per second"), std::string::npos);

    const nlohmann::json j = CheckGlb(ReadFileBytes(out + "/demo.glb"));
    const auto& mesh = j["meshes"][0];
    // A baked file has one morph target per frame, so this is also the number of frames, and the
    // checks and the loop below use it as such.
    const std::size_t targets = mesh["primitives"][0]["targets"].size();
    EXPECT_GT(targets, 10u);
    EXPECT_EQ(mesh["extras"]["targetNames"].size(), targets);
    EXPECT_EQ(mesh["weights"].size(), targets);
    const auto& sampler = j["animations"][0]["samplers"][0];
    // STEP holds each frame's shape until the next key, so a player does not blend two baked
    // frames.
    EXPECT_EQ(sampler["interpolation"], "STEP");
    // Each key sets the weight of every target, and there are as many keys as targets: 40 frames
    // would give 40 * 40 = 1600 values.
    EXPECT_EQ(j["accessors"][sampler["output"].get<std::size_t>()]["count"], targets * targets);
    EXPECT_EQ(j["animations"][0]["channels"][0]["target"]["path"], "weights");

    // Frame 0 is before the first word; the sheet and every frame decode.
    std::vector<Image> frames;
    for (std::size_t i = 0; i < targets; ++i) {
        // 48 characters are enough even for a 20-digit number: 14 before it, 4 after it and the
        // closing zero make 39.
        char name[48];
        std::snprintf(name, sizeof name, "/frames/frame_%04zu.png", i);
        frames.push_back(ReadPng(out + name));
        ASSERT_EQ(frames.back().width, 160);
    }
    const Image sheet = ReadPng(out + "/contact-sheet.png");
    EXPECT_GT(sheet.width, 160);
    const Image background(160, 160);
    // At least a quarter of the picture, 6400 of its 25600 pixels, must differ from an empty
    // image.
    EXPECT_GT(DifferingPixels(frames[0], background), 160u * 160u / 4);  // a head, not an empty frame
    std::size_t most = 0;
    // The largest difference from frame 0 is taken, so the test need not know in which frame the
    // mouth is open.
    for (const Image& f : frames) most = std::max(most, DifferingPixels(frames[0], f));
    EXPECT_GT(most, 200u);
    // A shorter run into the same folder leaves no frames of the first.
    ASSERT_EQ(RunTavora({"demo", "--out", out, "--fps", "4", "--size", "32", "--gltf", "bake"}).exitCode, 0);
    std::size_t left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out + "/frames")) left += entry.is_regular_file();
    EXPECT_EQ(left, CheckGlb(ReadFileBytes(out + "/demo.glb"))["meshes"][0]["weights"].size());
    // Fewer frames than the first run had; otherwise leftover files could not show up in the count
    // above.
    EXPECT_LT(left, targets);
}

// The demo speaks: its video carries the sentence's sound, as long as the
// frames within one frame, and the page plays the same sound.
TEST(DemoCommand, VideoAndPageCarryTheSentencesSound) {
    ScratchFolder folder;
    const std::string out = folder / "demo";
    // Must match the --fps text below, since the allowed gap between sound and picture is one
    // frame, here 0.1 s.
    constexpr double kFps = 10;
    const ToolRun run = RunTavora({"demo", "--out", out, "--fps", "10", "--size", "64"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("speech: "), std::string::npos) << run.out;
    ASSERT_TRUE(std::filesystem::exists(out + "/demo.wav"));
    if (run.out.find("no player page") == std::string::npos) {
        const std::vector<unsigned char> bytes = ReadFileBytes(out + "/player.json");
        EXPECT_EQ(nlohmann::json::parse(bytes.begin(), bytes.end())["audio"], "demo.wav");
    }
    // Skips only now, so the sound file and the page are checked even on a machine without ffmpeg.
    if (run.out.find("no MP4") != std::string::npos) GTEST_SKIP() << "no ffmpeg";
    ASSERT_TRUE(std::filesystem::exists(out + "/demo.mp4"));
    const double video = StreamSeconds(out + "/demo.mp4", "v:0"), audio = StreamSeconds(out + "/demo.mp4", "a:0");
    if (video < 0) GTEST_SKIP() << "no ffprobe";
    ASSERT_GT(audio, 4.0) << "no sound in demo.mp4";
    EXPECT_NEAR(audio, video, 1 / kFps) << "audio " << audio << " s, video " << video << " s";
}

TEST(RenderCommand, OpenMouthDiffersFromClosedMouth) {
    ScratchFolder folder;
    const std::string demo = folder / "files";
    // This run only supplies the model, tree and sequence, so it is kept small and quick.
    ASSERT_EQ(RunTavora({"demo", "--out", demo, "--fps", "2", "--size", "32"}).exitCode, 0);
    const std::string model = demo + "/demo-head.model", tree = demo + "/demo.tree";
    ASSERT_EQ(RunTavora({"render", "--model", model, "--tree", tree, "--size", "200", "--out", folder / "closed.png"}).exitCode, 0);
    ASSERT_EQ(RunTavora({"render", "--model", model, "--tree", tree, "--expression", "aa=1", "--size", "200", "--out",
                   folder / "open.png"})
                  .exitCode,
              0);
    const Image closed = ReadPng(folder / "closed.png"), open = ReadPng(folder / "open.png");
    const std::size_t differing = DifferingPixels(closed, open);
    EXPECT_GT(differing, 100u);
    // Only the lower face changes: the top third of the picture stays.
    std::size_t top = 0;
    // Rows 0 to 59 of 200, where not a single pixel may change.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            if (std::memcmp(closed.At(x, y), open.At(x, y), 3) != 0) ++top;
    EXPECT_EQ(top, 0u);

    // No --gltf is given, so the container checks also cover the form that play chooses by itself.
    const ToolRun glb = RunTavora({"play", "--model", model, "--tree", tree, "--sequence", demo + "/demo.sequence", "--fps",
                             "5", "--look-at", "40,0,3", "--out", folder / "play.glb"});
    ASSERT_EQ(glb.exitCode, 0) << glb.err;
    CheckGlb(ReadFileBytes(folder / "play.glb"));
}

}  // namespace
}  // namespace Tavora::Tool
