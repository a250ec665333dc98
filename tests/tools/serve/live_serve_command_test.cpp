// `tavora live --serve` refuses what it cannot serve with one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tool_test_support.h"

namespace Tavora::Tool::Testing {
namespace {

// Runs the command once per row with one argument wrong and expects exit code 1 and a single line
// of error text that holds the row's fragment.
TEST(LiveServeCommandTest, RefusesABadAddressOrAFolderWithoutAPage) {
    ScratchFolder scratch;
    // With player.json in place the scratch folder itself is acceptable, so the first two rows can
    // fail only on the address.
    std::ofstream(scratch / "player.json") << "{}";
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {{"live", "--serve", "localhost:0", scratch.path().string()}, "not an IP address"},
        {{"live", "--serve", "127.0.0.1:70000", scratch.path().string()}, "the port must be"},
        {{"live", "--serve", "127.0.0.1:0", (scratch.path() / "missing").string()}, "no player.json"},
        {{"live", "--serve", "127.0.0.1:0", scratch.path().string(), "extra"}, "At Most 2"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTavora(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args[2];
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        // One newline in the whole error output means one line, with no usage text after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

}  // namespace
}  // namespace Tavora::Tool::Testing
