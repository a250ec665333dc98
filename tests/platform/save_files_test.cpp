// The platform's part of whole-file saves: new files made only where nothing
// is, under names that fit beside their target.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform_backend.h"
#include "storage/scratch_folder.h"

namespace Tavora::Platform {
namespace {

using Testing::ScratchFolder;
namespace fs = std::filesystem;

// Whatever is at a name, a file or a link (to a file or to nothing), is in
// the way: it is neither opened nor followed, and exists says so.
TEST(SaveFiles, ANewFileIsMadeOnlyWhereNothingIs) {
    ScratchFolder folder;
    folder.WriteFile("file", "kept");
    std::vector<std::string> inTheWay = {"file"};
#ifndef _WIN32
    fs::create_symlink(folder / "file", folder / "link");
    fs::create_symlink(folder / "nowhere", folder / "dangling");
    inTheWay.push_back("link");
    inTheWay.push_back("dangling");
#endif
    for (const std::string& name : inTheWay) {
        bool exists = false;
        EXPECT_EQ(CreateNewFile((folder / name).c_str(), nullptr, exists), nullptr) << name;
        EXPECT_TRUE(exists) << name;
    }
    EXPECT_EQ(folder.ReadFile("file"), "kept");
    EXPECT_FALSE(folder.Exists("nowhere"));

    bool exists = true;
    const std::string inMissingFolder = folder / (std::string("missing") + kPathSeparator + "new");
    EXPECT_EQ(CreateNewFile(inMissingFolder.c_str(), nullptr, exists), nullptr);
    EXPECT_FALSE(exists);

    std::FILE* file = CreateNewFile((folder / "new").c_str(), nullptr, exists);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(FileWrite(file, "abc", 1, 3), 3u);
    EXPECT_TRUE(FileClose(file));
    EXPECT_EQ(folder.ReadFile("new"), "abc");
}

TEST(SaveFiles, FilesBesideATargetHaveNamesOfTheirOwnThatFit) {
    ScratchFolder folder;
    const std::string target = folder / "target";
    std::set<std::string> made;
    for (int i = 0; i < 20; ++i) {
        std::string path;
        std::FILE* file = FileCreateBeside(target.c_str(), path);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(FileClose(file));
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(folder.Path()));
        made.insert(path);
    }
    EXPECT_EQ(made.size(), 20u);
    EXPECT_FALSE(folder.Exists("target"));

    // A target whose folder leaves little room for a name (one character;
    // Windows makes no folder that leaves less than twelve): the new file's
    // path is no longer than the target's.
#ifdef _WIN32
    const std::size_t folderLength = kMaxPath - 12;
#else
    const std::size_t folderLength = kMaxPath - 2;
#endif
    std::string deep = folder.Path();
    while (deep.size() < folderLength) {
        const std::size_t remaining = folderLength - deep.size();
        deep += kPathSeparator + std::string(remaining - 1 <= 200 ? remaining - 1 : 100, 'd');
        ASSERT_TRUE(fs::create_directory(deep)) << deep;
    }
    const std::string atTheLimit = deep + kPathSeparator + std::string(kMaxPath - folderLength - 1, 'x');
    ASSERT_EQ(atTheLimit.size(), kMaxPath);
    std::string path;
    std::FILE* file = FileCreateBeside(atTheLimit.c_str(), path);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(FileClose(file));
    EXPECT_LE(path.size(), kMaxPath);
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(deep));

    // No name, or no room for one: nothing is made.
    path.clear();
    EXPECT_EQ(FileCreateBeside((folder.Path() + kPathSeparator).c_str(), path), nullptr);
    EXPECT_EQ(FileCreateBeside((std::string(kMaxPath, 'd') + kPathSeparator + "x").c_str(), path), nullptr);
    EXPECT_EQ(FileCreateBeside(nullptr, path), nullptr);
    EXPECT_TRUE(path.empty());
}

}  // namespace
}  // namespace Tavora::Platform
