// tavora blender-addon writes the add-on's zip, the one the build packed,
// through the atomic writer (a link at the name is replaced, not followed),
// and refuses a name that is no .zip or a folder it cannot write into.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli/blender_addon.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

namespace fs = std::filesystem;
using Testing::RunTavora;
using Testing::ScratchFolder;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BlenderAddonCommand, WritesThePackedZipInPlaceOfALink) {
    ScratchFolder scratch;
    const EmbeddedBytes zip = BlenderAddonZip();
    ASSERT_GT(zip.size, 100u) << "the build packed no add-on";
    const fs::path victim = scratch.path() / "victim", out = scratch.path() / "tavora_addon.zip";
    std::ofstream(victim) << "v";
    fs::create_symlink(victim, out);
    const auto run = RunTavora({"blender-addon", "--out", out.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::is_symlink(out));
    EXPECT_EQ(Read(victim), "v");
    const std::string bytes = Read(out);
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(zip.data), zip.size));
    EXPECT_EQ(bytes.rfind("PK\x03\x04", 0), 0u);
    EXPECT_NE(bytes.find("tavora_addon/__init__.py"), std::string::npos);
}

TEST(BlenderAddonCommand, BadOutputsAreOneLineErrors) {
    ScratchFolder scratch;
    const struct {
        std::string out, message;
    } cases[] = {
        {scratch / "addon.tar", "addon.tar: the add-on is a .zip file"},
        {scratch / "missing/addon.zip", "addon.zip: cannot create"},
    };
    for (const auto& c : cases) {
        const auto run = RunTavora({"blender-addon", "--out", c.out});
        EXPECT_EQ(run.exitCode, 1) << c.out;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(fs::exists(c.out));
    }
}

}  // namespace
}  // namespace Tavora::Tool
