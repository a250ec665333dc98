// The one writer: a file or folder appears whole or not at all, and a link
// planted at its name is replaced, never written through.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "common/atomic_file.h"
#include "common/file_bytes.h"
#include "common/tool_error.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

namespace fs = std::filesystem;
using Testing::ScratchFolder;

// The bytes are compared as they are: building the string from a range keeps zero bytes and line
// ends.
std::string Text(const std::string& path) {
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// Only the names given are left in the folder: no temporary stays behind.
void ExpectOnly(const fs::path& folder, std::set<std::string> names) {
    std::set<std::string> found;
    // The iterator lists names in no fixed order and does not descend into subfolders; the set
    // makes the comparison independent of that order.
    for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
    EXPECT_EQ(found, names);
}

TEST(AtomicFile, ALinkAtTheNameIsReplacedAndWhatItPointsToIsLeftAlone) {
    ScratchFolder scratch;
    fs::create_directories(scratch.path() / "out");
    WriteText(scratch / "victim", "victim");
    fs::create_symlink(scratch / "victim", scratch / "out/file");
    // This target does not exist. A write that followed the link would create it, which the check
    // on "nowhere" below would catch.
    fs::create_symlink(scratch / "nowhere", scratch / "out/dangling");

    WriteText(scratch / "out/file", "new");
    WriteText(scratch / "out/dangling", "new");
    EXPECT_EQ(Text(scratch / "victim"), "victim");
    EXPECT_FALSE(fs::exists(scratch / "nowhere"));
    for (const char* name : {"out/file", "out/dangling"}) {
        // Reading follows links, so a file written through its link would still read back as
        // "new". Only this check tells the two apart.
        EXPECT_FALSE(fs::is_symlink(scratch / name)) << name;
        EXPECT_EQ(Text(scratch / name), "new") << name;
    }
    ExpectOnly(scratch.path() / "out", {"file", "dangling"});
}

TEST(AtomicFile, AStagedFolderReplacesAFolderOrALinkWhole) {
    ScratchFolder scratch;
    fs::create_directories(scratch.path() / "victim");
    // The two names cover both things a commit must replace: "three" is a link to a folder,
    // "frames" a real folder with something in it.
    fs::create_symlink(scratch / "victim", scratch / "three");
    fs::create_directories(scratch.path() / "frames/old");
    for (const char* name : {"three", "frames"}) {
        StagedPath staged(scratch / name);
        // The test itself makes the temporary a folder here; in the last test it writes a plain
        // file at such a path.
        fs::create_directories(staged.Temporary());
        WriteText(staged.Temporary() + "/a.js", name);
        // For "three" this looks through the link, so it also shows that nothing was staged inside
        // the victim folder.
        EXPECT_FALSE(fs::exists(scratch / (std::string(name) + "/a.js"))) << "visible before the commit";
        staged.Commit();
        EXPECT_EQ(Text(scratch / (std::string(name) + "/a.js")), name);
    }
    EXPECT_TRUE(fs::is_empty(scratch.path() / "victim"));
    EXPECT_FALSE(fs::is_symlink(scratch / "three"));
    // The old subfolder must be gone: a commit that merged the new files into the old folder would
    // leave it.
    EXPECT_FALSE(fs::exists(scratch / "frames/old"));
    ExpectOnly(scratch.path(), {"victim", "three", "frames"});
}

TEST(AtomicFile, FailuresNameThePathAndLeaveNothing) {
    ScratchFolder scratch;
    fs::create_directories(scratch.path() / "a-folder");
    WriteText(scratch / "kept", "old");
    struct Case {
        std::string path, reason;
    } cases[] = {
        {scratch / "no-such-folder/x", "cannot create"},
        {scratch / "a-folder", "cannot create: it is a folder"},
    };
    for (const Case& c : cases) {
        try {
            WriteText(c.path, "x");
            ADD_FAILURE() << c.path << " was written";
        } catch (const ToolError& e) {
            // The path and reason have to appear together, but text before or after them is
            // accepted.
            EXPECT_NE(std::string(e.what()).find(c.path + ": " + c.reason), std::string::npos) << e.what();
        }
    }
    {
        // The scope ends without a Commit, so the destructor has to remove the half-written
        // temporary; otherwise ExpectOnly finds a third name.
        StagedPath abandoned(scratch / "kept");
        WriteText(abandoned.Temporary(), "half");
    }
    EXPECT_EQ(Text(scratch / "kept"), "old");
    ExpectOnly(scratch.path(), {"a-folder", "kept"});
}

}  // namespace
}  // namespace Tavora::Tool
