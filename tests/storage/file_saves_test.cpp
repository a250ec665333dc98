// What a save to a path promises, checked for each saver of the engine (the
// suite is instantiated beside each saver's tests): the file is replaced
// whole by one save, never through a link planted beside it, keeps its
// permissions, may be as long as any path the engine opens, and is not
// replaced when the caller may not write it.
#include "storage/file_saves.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "storage/child_process.h"
#include "storage/scratch_folder.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace Tavora::Testing {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Compares file contents without printing them: they are long.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                         << " were expected, the first difference at " << at;
}

fs::perms PermissionsOf(const std::string& path) { return fs::status(path).permissions() & fs::perms::mask; }

// Rounds in which two savers save their different contents to one path at
// the same moment: saveBoth(sources, path) runs one round and returns how
// many of its two saves reported failure. After each round the file must be
// one of the two saves, whole, and nothing else may be left in the folder.
template <class SaveBoth>
void ExpectRoundsToLeaveOneWholeSave(const FileSaver& saver, SaveBoth saveBoth) {
    constexpr int kRounds = 60;
    ScratchFolder folder;
    const std::string path = folder / "shared";
    std::unique_ptr<SaveSource> sources[2] = {saver.make(0), saver.make(1)};
    const std::string saves[2] = {sources[0]->Bytes(), sources[1]->Bytes()};
    ASSERT_NE(saves[0], saves[1]);
    int failed = 0;
    int mixed = 0;
    for (int round = 0; round < kRounds; ++round) {
        failed += saveBoth(sources, path);
        const std::string now = ReadAll(path);
        mixed += now != saves[0] && now != saves[1] ? 1 : 0;
    }
    EXPECT_EQ(failed, 0) << "saves that reported failure";
    EXPECT_EQ(mixed, 0) << "rounds that left a file that is neither save";
    EXPECT_EQ(folder.Names(), Names{"shared"});
}

TEST_P(FileSaves, TwoThreadsSavingOnePathLeaveOneOfTheirSaves) {
    ExpectRoundsToLeaveOneWholeSave(GetParam(), [](std::unique_ptr<SaveSource>* sources, const std::string& path) {
        std::atomic<int> waiting{2};
        bool saved[2] = {false, false};
        auto save = [&](int which) {
            --waiting;
            while (waiting.load() > 0) std::this_thread::yield();
            saved[which] = sources[which]->SaveTo(path.c_str());
        };
        std::thread other(save, 1);
        save(0);
        other.join();
        return (saved[0] ? 0 : 1) + (saved[1] ? 0 : 1);
    });
}

// Either end of the path's length: the name long, or the folder so long
// that little room is left for any name in it.
TEST_P(FileSaves, PathsUpToTheLimitCanBeSaved) {
    ScratchFolder folder;
    std::unique_ptr<SaveSource> source = GetParam().make(0);
    const std::string expected = source->Bytes();
    const std::size_t base = folder.Path().size() + 1;
    ASSERT_LT(base + 16, Platform::kMaxPath) << "the temporary folder's path is too long for this test";
    for (std::size_t length : {Platform::kMaxPath - 7, Platform::kMaxPath - 6, Platform::kMaxPath}) {
        const std::string path = folder / std::string(length - base, 'n');
        ASSERT_EQ(path.size(), length);
        EXPECT_TRUE(source->SaveTo(path.c_str())) << length;
        EXPECT_TRUE(SameBytes(ReadAll(path), expected)) << length;
    }
    const std::string tooLong = folder / std::string(Platform::kMaxPath + 1 - base, 'n');
    EXPECT_FALSE(source->SaveTo(tooLong.c_str()));
    EXPECT_EQ(folder.Names().size(), 3u);

    // Windows makes no folder whose path leaves less than 12 characters.
#ifdef _WIN32
    const std::size_t deep = Platform::kMaxPath - 12;
#else
    const std::size_t deep = Platform::kMaxPath - 2;
#endif
    const std::string sub = folder / std::string(deep - base, 'd');
    ASSERT_TRUE(fs::create_directory(sub));
    const std::string path = sub + Platform::kPathSeparator + std::string(Platform::kMaxPath - deep - 1, 'x');
    ASSERT_EQ(path.size(), Platform::kMaxPath);
    EXPECT_TRUE(source->SaveTo(path.c_str()));
    EXPECT_TRUE(SameBytes(ReadAll(path), expected));
    EXPECT_EQ(std::distance(fs::directory_iterator(sub), fs::directory_iterator()), 1);
}

TEST_P(FileSaves, AReadOnlyTargetIsRefusedAndKeptAWritableOneReplaced) {
    ScratchFolder folder;
    std::unique_ptr<SaveSource> source = GetParam().make(0);
    const std::string expected = source->Bytes();
    const std::string path = folder / "locked";
    RunWherePermissionsBind(folder.Path(), [&] {
        folder.WriteFile("locked", "the old bytes");
        fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        EXPECT_FALSE(source->SaveTo(path.c_str()));
        EXPECT_TRUE(SameBytes(folder.ReadFile("locked"), "the old bytes"));
        EXPECT_EQ(PermissionsOf(path) & fs::perms::owner_write, fs::perms::none);
        EXPECT_EQ(folder.Names(), Names{"locked"});

        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_TRUE(source->SaveTo(path.c_str()));
        EXPECT_TRUE(SameBytes(folder.ReadFile("locked"), expected));
        EXPECT_NE(PermissionsOf(path) & fs::perms::owner_write, fs::perms::none);
        EXPECT_EQ(folder.Names(), Names{"locked"});
    });
}

#ifndef _WIN32
TEST_P(FileSaves, TwoProcessesSavingOnePathLeaveOneOfTheirSaves) {
    ExpectRoundsToLeaveOneWholeSave(GetParam(), [](std::unique_ptr<SaveSource>* sources, const std::string& path) {
        // The child saves as soon as the parent tells it to go.
        int go[2];
        if (pipe(go) != 0) return 2;
        ChildProcess child([&] {
            close(go[1]);
            char byte = 0;
            EXPECT_EQ(read(go[0], &byte, 1), 1);
            EXPECT_TRUE(sources[1]->SaveTo(path.c_str()));
        });
        const bool told = write(go[1], "g", 1) == 1;
        int failed = sources[0]->SaveTo(path.c_str()) ? 0 : 1;
        failed += told && child.Wait() == 0 ? 0 : 1;
        close(go[0]);
        close(go[1]);
        return failed;
    });
}

TEST_P(FileSaves, ALinkPlantedBesideTheTargetIsNotFollowed) {
    ScratchFolder folder;
    const std::string path = folder / "saved";
    folder.WriteFile("victim", "not to be written");
    fs::create_symlink(folder / "victim", path + ".saving");
    std::unique_ptr<SaveSource> source = GetParam().make(0);
    EXPECT_TRUE(source->SaveTo(path.c_str()));
    EXPECT_EQ(folder.ReadFile("victim"), "not to be written");
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_TRUE(SameBytes(ReadAll(path), source->Bytes()));
}

TEST_P(FileSaves, TheTargetKeepsItsPermissions) {
    ScratchFolder folder;
    std::unique_ptr<SaveSource> source = GetParam().make(0);
    for (unsigned mode : {0600u, 0640u, 0666u, 0751u}) {
        const std::string name = "mode" + std::to_string(mode);
        folder.WriteFile(name, "old");
        fs::permissions(folder / name, static_cast<fs::perms>(mode));
        EXPECT_TRUE(source->SaveTo((folder / name).c_str())) << name;
        EXPECT_EQ(PermissionsOf(folder / name), static_cast<fs::perms>(mode)) << name;
    }
    // A new file has the permissions every new file gets.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_TRUE(source->SaveTo((folder / "new").c_str()));
    EXPECT_EQ(PermissionsOf(folder / "new"), static_cast<fs::perms>(0666 & ~mask));
}
#endif

}  // namespace
}  // namespace Tavora::Testing
