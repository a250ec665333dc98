// One run at a time writes into a folder: a second run stops at once, with
// a line that says why, and a run that holds no lock leaves no trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/folder_lock.h"
#include "common/tool_error.h"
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

}  // namespace
}  // namespace Tavora::Tool
