// One run at a time writes into a folder: a second run stops at once, with
// a line that says why, and a run that holds no lock leaves no trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/folder_lock.h"
#include "common/tool_error.h"
#include "demo/demo_files.h"
#include "lipsync/audio_input.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

TEST(FolderLock, ASecondRunIntoTheSameFolderStopsAtOnce) {
    Testing::ScratchFolder scratch;
    const std::string out = scratch / "out";
    std::optional<FolderLock> first(std::in_place, out);
    EXPECT_TRUE(std::filesystem::is_directory(out));
    try {
        FolderLock second(out);
        ADD_FAILURE() << "two locks on one folder";
    } catch (const ToolError& e) {
        EXPECT_EQ(std::string(e.what()), out + ": another tavora run is writing into this folder");
    }
    // The say command takes the same lock: it refuses before any work.
    const Testing::ToolRun run = Testing::RunTavora({"say", "Hello.", "--out", out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("another tavora run"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(out));

    first.reset();
    FolderLock again(out);  // released with its holder
    FolderLock elsewhere(scratch / "other");
    EXPECT_TRUE(std::filesystem::is_empty(out));
}

// play, when it writes frames into a folder, and lipsync --render take the
// same lock: each refuses before it writes anything there.
TEST(FolderLock, PlayIntoAFolderAndLipsyncRenderTakeTheLock) {
    Testing::ScratchFolder scratch;
    const DemoPaths demo = WriteDemoFiles(scratch / "demo");
    const std::string recording = scratch / "hum.wav";
    std::vector<float> hum(8000);
    for (std::size_t i = 0; i < hum.size(); ++i) hum[i] = 0.3f * static_cast<float>(i % 80) / 80.0f - 0.15f;
    WriteWav16(recording, hum, kSpeechRate);
    const std::string out = scratch / "out";
    const std::vector<std::vector<std::string>> runs = {
        {"play", "--model", demo.model, "--tree", demo.tree, "--sequence", demo.sequence, "--fps", "2", "--size",
         "32", "--out", out},
        {"lipsync", recording, "--render", out, "--fps", "2", "--size", "32"},
    };
    std::optional<FolderLock> held(std::in_place, out);
    for (const std::vector<std::string>& args : runs) {
        const Testing::ToolRun run = Testing::RunTavora(args);
        EXPECT_EQ(run.exitCode, 1) << args[0];
        EXPECT_EQ(run.err, "tavora: " + out + ": another tavora run is writing into this folder\n") << args[0];
        EXPECT_TRUE(std::filesystem::is_empty(out)) << args[0];
    }
    // Released, the same runs write there.
    held.reset();
    for (const std::vector<std::string>& args : runs) {
        const Testing::ToolRun run = Testing::RunTavora(args);
        EXPECT_EQ(run.exitCode, 0) << args[0] << ": " << run.err;
    }
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(out) / "frame_0000.png"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(out) / "speech.wav"));
}

}  // namespace
}  // namespace Tavora::Tool
