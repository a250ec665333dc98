// Links planted at every name a command writes: the command replaces them
// with its own files and folders and never writes through them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/file_bytes.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

namespace fs = std::filesystem;
using Testing::RunTavora;
using Testing::ScratchFolder;
using Testing::ToolRun;

const std::string kHere = fs::path(__FILE__).parent_path().parent_path().string();
const std::string kMrFixit = "/usr/share/assimp/models/IQM/mrfixit.iqm";  // package assimp-testmodels

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Runs the command into a clean folder to learn what it writes, then again
// into a folder where each of those names is a link: a file name to a file
// outside, a folder name to a folder outside.
void ExpectLinksReplaced(const std::vector<std::string>& command, const ScratchFolder& scratch) {
    std::vector<std::string> args = command;
    args.insert(args.end(), {"--out", scratch / "clean"});
    const ToolRun clean = RunTavora(args);
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    const std::set<std::string> outputs = Names(scratch.path() / "clean");
    ASSERT_GE(outputs.size(), 5u);

    const fs::path victims = scratch.path() / "victims", planted = scratch.path() / "planted";
    fs::create_directories(victims);
    fs::create_directories(planted);
    for (const std::string& name : outputs) {
        const fs::path victim = victims / name;
        if (fs::is_directory(scratch.path() / "clean" / name))
            fs::create_directories(victim);
        else
            WriteFileBytes(victim.string(), std::vector<unsigned char>{'v'});
        fs::create_symlink(victim, planted / name);
    }
    args = command;
    args.insert(args.end(), {"--out", planted.string()});
    const ToolRun run = RunTavora(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const std::string& name : outputs) {
        const fs::path victim = victims / name;
        if (fs::is_directory(victim))
            EXPECT_TRUE(fs::is_empty(victim)) << name << ": written through the link";
        else
            EXPECT_EQ(ReadFileBytes(victim.string()), std::vector<unsigned char>{'v'}) << name;
        EXPECT_FALSE(fs::is_symlink(planted / name)) << name << ": the link is still there";
    }
    EXPECT_EQ(Names(planted), outputs);
}

TEST(PlantedLinks, SayReplacesEveryLink) {
    ScratchFolder scratch;
    ExpectLinksReplaced({"say", "Hello.", "--size", "96", "--fps", "10"}, scratch);
}

TEST(PlantedLinks, ImportReplacesEveryLink) {
    ScratchFolder scratch;
    ExpectLinksReplaced({"import", kMrFixit, "--forward", "+X", "--scale", "23", "--landmarks",
                         kHere + "/import/mrfixit-landmarks.json"},
                        scratch);
}

}  // namespace
}  // namespace Tavora::Tool
