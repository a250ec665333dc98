// The player keeps memory bounded: frames are drawn as they are made, a
// .glb that would be too large is refused before any frame is computed,
// and a sequence claiming an absurd length is a bad file.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/file_bytes.h"
#include "common/tool_error.h"
#include "demo/demo_files.h"
#include "demo/demo_sequence.h"
#include "render/frame_pipeline.h"
#include "render/mp4.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

using Testing::RunTavora;
using Testing::ScratchFolder;
using Testing::ToolRun;

// The demo files with the sequence's length replaced.
DemoPaths DemoWithLength(const ScratchFolder& folder, std::uint32_t length) {
    const DemoPaths paths = WriteDemoFiles(folder.path().string());
    Authoring::SequenceDesc sequence = BuildDemoSequence();
    sequence.length = length;
    WriteFileBytes(paths.sequence, Authoring::EncodeSequence(sequence));
    return paths;
}

ToolRun Play(const DemoPaths& paths, const std::string& out, const std::string& gltf = "rig") {
    return RunTavora({"play", "--model", paths.model, "--tree", paths.tree, "--sequence", paths.sequence, "--fps", "30",
                      "--gltf", gltf, "--out", out});
}

TEST(PlaybackMemory, ASequenceLongerThanTenHoursIsABadFile) {
    ScratchFolder folder;
    const DemoPaths paths = DemoWithLength(folder, 0x7FFFFFFF);
    for (const std::string& out : std::vector<std::string>{folder / "x.glb", folder / "frames"}) {
        const ToolRun run = Play(paths, out);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(paths.sequence), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("ten hours"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "frames"));
}

TEST(PlaybackMemory, AGlbPastTheLimitIsRefusedWithItsSize) {
    ScratchFolder folder;
    const DemoPaths paths = DemoWithLength(folder, 3600u * 1000u);  // an hour: 108,000 frames at 30 fps
    // A baked file holds every frame; a rig holds keys and is not limited.
    const ToolRun run = Play(paths, folder / "x.glb", "bake");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(folder / "x.glb"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("MiB"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("108000 frames"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "x.glb"));
}

TEST(PlaybackMemory, FramesAreWrittenThroughABoundedQueue) {
    ScratchFolder folder;
    FramePipelineOptions options;
    options.folder = folder / "frames";
    options.workers = 3;
    options.queueDepth = 4;
    options.camera.width = options.camera.height = 24;
    options.keep = {0, 17};
    FramePipeline pipeline(options);
    std::vector<V3> points(50);
    for (std::size_t i = 0; i < 40; ++i) {
        for (std::size_t v = 0; v < points.size(); ++v)
            points[v] = {0, static_cast<float>(v) * 0.2f - 5, static_cast<float>(i) * 0.1f - 2};
        pipeline.Submit(i, points);
    }
    const std::map<std::size_t, Image> kept = pipeline.Finish();
    EXPECT_LE(pipeline.PeakInFlight(), 4u);
    EXPECT_GE(pipeline.PeakInFlight(), 1u);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.at(17).width, 24);
    for (std::size_t i = 0; i < 40; ++i)
        EXPECT_TRUE(std::filesystem::exists(options.folder + "/" + FrameFileName(i))) << i;
    // The kept image is the frame written under its number.
    EXPECT_EQ(ReadPng(options.folder + "/" + FrameFileName(17)).rgb, kept.at(17).rgb);
}

TEST(PlaybackMemory, AFrameThatCannotBeWrittenStopsTheRun) {
    ScratchFolder folder;
    FramePipelineOptions options;
    options.folder = folder / "frames";
    options.workers = 2;
    options.camera.width = options.camera.height = 16;
    FramePipeline pipeline(options);
    // A folder where frame 3's file should go: that write fails.
    std::filesystem::create_directories(options.folder + "/" + FrameFileName(3));
    const std::vector<V3> points(4, V3{0, 0, 0});
    try {
        for (std::size_t i = 0; i < 200; ++i) pipeline.Submit(i, points);
        pipeline.Finish();
        FAIL() << "no error";
    } catch (const ToolError& e) {
        EXPECT_NE(std::string(e.what()).find(FrameFileName(3)), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace Tavora::Tool
