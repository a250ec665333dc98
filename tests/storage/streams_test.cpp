/*
 * Checks what the streams and file systems of the storage layer promise their callers: element
 * counts, seek limits, path composition, and null or false on refusal. Each test makes its objects
 * through static functions, uses them mostly through IDataStream or IFileSystem, and ends a stream
 * by closing it and a file system with Release. Files live in a ScratchFolder, whose own helpers
 * prepare and inspect the disk independently of the code under test. The permission test runs its
 * body through RunWherePermissionsBind, because root could open a read-only file for update.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage/child_process.h"
#include "storage/disk_file_system.h"
#include "storage/disk_stream.h"
#include "storage/mapped_file_system.h"
#include "storage/mapped_stream.h"
#include "storage/scratch_folder.h"

namespace Tavora {
namespace {

using Testing::ScratchFolder;

// Values count up from 1, so for n up to 255 no byte is 0 and each one tells its own offset. A
// zero left in an output buffer therefore marks a place no read has reached.
std::vector<unsigned char> Bytes(int n) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i + 1);
    return bytes;
}

TEST(MappedStream, ReadCutsToTheBytesLeftAndCountsWholeElements) {
    const auto block = Bytes(14);
    IDataStream* stream = MappedStream::OverMemory(block.data(), 14);
    ASSERT_TRUE(stream->Seek(4, 0));
    unsigned char out[12] = {};
    // Twelve bytes are asked for and ten remain. All ten are copied and the position moves to 14,
    // but the count is 10 / 4 = 2, so the last two bytes arrive without being counted.
    EXPECT_EQ(stream->Read(out, 4, 3), 2);  // 10 bytes left: two whole elements
    EXPECT_EQ(std::memcmp(out, block.data() + 4, 10), 0);
    // The byte after the ten copied ones must keep its initial zero: a short read leaves the rest
    // of the buffer alone.
    EXPECT_EQ(out[10], 0);
    EXPECT_EQ(stream->Tell(), 14);
    EXPECT_EQ(stream->Read(out, 1, 1), 0);
    EXPECT_EQ(stream->Read(out, 4, 0), 0);
    EXPECT_EQ(stream->Write(out, 1, 1), 0);
    EXPECT_FALSE(stream->CloseAndDelete());  // still open afterwards
    EXPECT_STREQ(stream->GetName(), "");
    stream->Close();
}

TEST(MappedStream, SeekStaysWithinTheDataAndMapsOriginsAboveTwoToTheStart) {
    const auto block = Bytes(100);
    IDataStream* stream = MappedStream::OverMemory(block.data(), 100);
    struct Case {
        int64_t offset;
        int origin;
        bool ok;
        int64_t position;
    };
    // The cases share one stream and run in order, so each starts where the last one ended. From
    // 100, -50 with origin 1 gives 50; then 51 more would be 101, past the size of 100, and the
    // position stays 50. Position 100 itself, just behind the last byte, is allowed. INT64_MAX
    // from 7 would overflow a plain addition and must be refused as well.
    const Case cases[] = {
        {-4, 2, true, 96},  {100, 0, true, 100}, {101, 0, false, 100}, {-1, 0, false, 100},
        {-50, 1, true, 50}, {51, 1, false, 50},  {7, 5, true, 7},      {INT64_MAX, 1, false, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stream->Seek(c.offset, c.origin), c.ok) << c.offset << " from " << c.origin;
        EXPECT_EQ(stream->Tell(), c.position) << c.offset << " from " << c.origin;
    }
    EXPECT_EQ(stream->GetSize(), 100);
    stream->Close();
}

TEST(DiskStream, WritesReadsAndKeepsThePositionAcrossGetSize) {
    ScratchFolder folder;
    const std::string path = folder / "data.bin";
    DiskStream* out = DiskStream::Open(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const auto block = Bytes(40);
    EXPECT_EQ(out->Write(block.data(), 4, 10), 10);
    EXPECT_TRUE(out->Seek(8, 0));
    // Finding the size must not disturb the position set just before: 8 is neither the start nor
    // the end, so a stream left at either would show.
    EXPECT_EQ(out->GetSize(), 40);
    EXPECT_EQ(out->Tell(), 8);
    EXPECT_STREQ(out->GetName(), path.c_str());
    EXPECT_TRUE(out->CloseChecked());

    IDataStream* in = DiskStream::Open(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    unsigned char read[8] = {};
    // Eight back from the end of 40 is 32, where the block's last eight bytes start. Reading them
    // as one element of eight returns 1 and leaves the position at 40, so the later step of -16
    // lands on 24.
    EXPECT_TRUE(in->Seek(-8, 2));
    EXPECT_EQ(in->Read(read, 8, 1), 1);
    EXPECT_EQ(std::memcmp(read, block.data() + 32, 8), 0);
    EXPECT_TRUE(in->Seek(-16, 1));
    EXPECT_EQ(in->Tell(), 24);
    EXPECT_EQ(in->Write(block.data(), 1, 1), 0) << "a read-only stream refuses writes";
    EXPECT_TRUE(in->CloseAndDelete());
    EXPECT_FALSE(folder.Exists("data.bin"));
}

TEST(MappedFileSystem, MapsFilesAndBlocksButNothingEmpty) {
    ScratchFolder folder;
    folder.WriteFile("five", "12345");
    folder.WriteFile("empty", "");
    // This file system takes paths as given and not relative to the name passed to Create, so the
    // test hands it full paths.
    MappedFileSystem* fs = MappedFileSystem::Create("ignored");
    IDataStream* stream = fs->OpenForRead((folder / "five").c_str(), false);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetSize(), 5);
    // The cast holds because this file system's streams are MappedStream objects. The mapped bytes
    // are compared by length, since no terminating zero follows from the file.
    EXPECT_EQ(std::memcmp(static_cast<MappedStream*>(stream)->GetData(), "12345", 5), 0);
    EXPECT_STREQ(stream->GetName(), (folder / "five").c_str());
    stream->Close();

    EXPECT_EQ(fs->OpenForRead((folder / "empty").c_str(), true), nullptr);
    EXPECT_EQ(fs->OpenForRead((folder / "missing").c_str(), true), nullptr);
    EXPECT_EQ(fs->OpenForRead(std::string(300, 'a').c_str(), true), nullptr);
    const char block[3] = {1, 2, 3};
    EXPECT_EQ(fs->OpenMemory(nullptr, 3), nullptr);
    EXPECT_EQ(fs->OpenMemory(block, 0), nullptr);
    IDataStream* memory = fs->OpenMemory(block, 3);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->GetSize(), 3);
    memory->Close();

    // The mapped file system only reads: everything that would change the disk, and listing as
    // well, is answered with null or false.
    EXPECT_EQ(fs->OpenForWrite("x"), nullptr);
    EXPECT_FALSE(fs->Remove("x"));
    EXPECT_FALSE(fs->Move("x", "y"));
    EXPECT_EQ(fs->MakeDirectory("x"), nullptr);
    EXPECT_EQ(fs->GetPath(), nullptr);
    std::vector<FileSystemEntry> entries;
    EXPECT_FALSE(fs->List(entries));
    fs->Release();
}

TEST(DiskFileSystem, ComposesPathsWithTheSeparatorWithinTheLimit) {
    const std::string sep(1, Platform::kPathSeparator);
    struct Case {
        std::string folder;
        std::string name;
        bool fits;
        std::string expected;
    };
    // The limit counts folder, separator and name together, and 259 characters is the longest path
    // that fits. With folder "d", 257 more make 1 + 1 + 257 = 259, while 258 make 260 and are
    // refused. A separator is added only between a non-empty folder and the name, and not twice
    // when the folder already ends in one.
    const Case cases[] = {
        {"", "a.seq", true, "a.seq"},
        {"data", "a.seq", true, "data" + sep + "a.seq"},
        {"data" + sep, "a.seq", true, "data" + sep + "a.seq"},
        {"", std::string(259, 'n'), true, std::string(259, 'n')},
        {"", std::string(260, 'n'), false, ""},
        {"d", std::string(257, 'n'), true, "d" + sep + std::string(257, 'n')},
        {"d", std::string(258, 'n'), false, ""},
    };
    for (const Case& c : cases) {
        DiskFileSystem* fs = DiskFileSystem::Create(c.folder.c_str(), false);
        ASSERT_NE(fs, nullptr);
        const char* path = fs->ComposePath(c.name.c_str());
        if (c.fits) {
            ASSERT_NE(path, nullptr) << c.folder << " + " << c.name.size() << " characters";
            EXPECT_EQ(std::string(path), c.expected);
        } else {
            EXPECT_EQ(path, nullptr) << c.folder << " + " << c.name.size() << " characters";
            EXPECT_EQ(fs->OpenForWrite(c.name.c_str()), nullptr);
        }
        fs->Release();
    }
    // A folder that is too long by itself is refused at creation, before any name is joined to it.
    EXPECT_EQ(DiskFileSystem::Create(std::string(260, 'f').c_str(), false), nullptr);
}

TEST(DiskFileSystem, ChecksTheFolderOnlyWhenAsked) {
    ScratchFolder folder;
    struct Case {
        std::string path;
        bool check;
        bool valid;
    };
    // The same missing folder is invalid when checked and valid when not, so IsValid without the
    // check says nothing about the disk.
    const Case cases[] = {{folder.Path(), true, true}, {folder / "missing", true, false}, {folder / "missing", false, true}};
    for (const Case& c : cases) {
        DiskFileSystem* fs = DiskFileSystem::Create(c.path.c_str(), c.check);
        EXPECT_EQ(fs->IsValid(), c.valid) << c.path;
        EXPECT_FALSE(fs->GetAuxFlag());
        EXPECT_STREQ(fs->GetPath(), c.path.c_str());
        fs->Release();
    }
}

TEST(DiskFileSystem, ManagesFilesAndFolders) {
    ScratchFolder folder;
    DiskFileSystem* fs = DiskFileSystem::Create(folder.Path().c_str(), true);
    // The entry put in beforehand shows that a successful List replaces the vector's contents and
    // does not append to them.
    std::vector<FileSystemEntry> entries{{"keep", 0}};
    ASSERT_TRUE(fs->List(entries));
    EXPECT_TRUE(entries.empty()) << "an empty folder lists nothing";

    IFileSystem* sub = fs->MakeDirectory("sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(fs->MakeDirectory("sub"), nullptr) << "the folder exists already";
    IDataStream* stream = sub->OpenForWrite("inner.bin");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Write("abc", 1, 3), 3);
    stream->Close();
    IFileSystem* deeper = sub->MakeDirectory("deeper");
    ASSERT_NE(deeper, nullptr);
    // A hidden file two levels down makes the later RemoveTree prove that it descends into folders
    // and takes dot files too.
    deeper->OpenForWrite(".hidden")->Close();
    deeper->Release();
    sub->Release();
    fs->OpenForWrite("top.bin")->Close();

    ASSERT_TRUE(fs->List(entries));
    ASSERT_EQ(entries.size(), 2u);
    // The entries come in no promised order, so each is judged by its name. Only the top level is
    // listed: inner.bin and deeper stay out.
    for (const FileSystemEntry& entry : entries) {
        EXPECT_EQ(entry.isDirectory, entry.name == "sub" ? 1 : 0) << entry.name;
        EXPECT_TRUE(entry.name == "sub" || entry.name == "top.bin") << entry.name;
    }

    IFileSystem* opened = fs->OpenDirectory("sub", 0);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(std::string(opened->GetPath()), folder / "sub");
    opened->Release();
    EXPECT_EQ(fs->OpenDirectory("top.bin", 0), nullptr) << "a file is not a folder";
    EXPECT_EQ(fs->OpenDirectory("missing", 0), nullptr);

    // Move ignores the folder: it takes the paths as given.
    folder.WriteFile("target.bin", "old");
    EXPECT_TRUE(fs->Move((folder / "top.bin").c_str(), (folder / "target.bin").c_str()));
    // top.bin was closed without a write, so the old contents giving way to nothing shows that the
    // move replaced an existing target.
    EXPECT_EQ(folder.ReadFile("target.bin"), "");
    EXPECT_FALSE(fs->Move("top.bin", "elsewhere.bin"));
    EXPECT_TRUE(fs->Rename((folder / "target.bin").c_str(), (folder / "renamed.bin").c_str()));

    EXPECT_TRUE(fs->RemoveTree("sub"));
    EXPECT_FALSE(folder.Exists("sub"));
    EXPECT_FALSE(fs->RemoveTree("sub"));
    // Unlike Move and Rename, Remove joins the name to the file system's folder, so the bare name
    // is enough here.
    EXPECT_TRUE(fs->Remove("renamed.bin"));
    EXPECT_FALSE(fs->Remove("renamed.bin"));
    ASSERT_TRUE(fs->List(entries));
    EXPECT_TRUE(entries.empty());
    fs->Release();

    DiskFileSystem* missing = DiskFileSystem::Create((folder / "missing").c_str(), false);
    // A failed List must leave the caller's vector as it was, in contrast to a successful one.
    std::vector<FileSystemEntry> kept{{"keep", 1}};
    EXPECT_FALSE(missing->List(kept));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].name, "keep");
    missing->Release();
}

TEST(DiskFileSystem, ReadOnlyOpenSucceedsWhereUpdateIsRefused) {
    ScratchFolder folder;
    Testing::RunWherePermissionsBind(folder.Path(), [&folder] {
        // The file is made inside the body so that, after root has dropped to another user, that
        // user owns it and may change its permissions.
        folder.WriteFile("locked.bin", "x");
        std::filesystem::permissions(folder / "locked.bin", std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::group_read |
                                                                std::filesystem::perms::others_read);
        DiskFileSystem* fs = DiskFileSystem::Create(folder.Path().c_str(), false);
        // The second argument asks for read-only access; false means update, which the missing
        // write permission should refuse.
        IDataStream* update = fs->OpenForRead("locked.bin", false);
        if (update != nullptr) {
            update->Close();
#ifdef _WIN32
            // Wine run by root opens files marked read-only for update.
            fs->Release();
            // Write permission comes back before the skip, which returns from the body at once,
            // because Windows can refuse to delete a read-only file when the folder is cleaned up.
            std::filesystem::permissions(folder / "locked.bin", std::filesystem::perms::owner_all);
            GTEST_SKIP() << "this system lets an update open a read-only file";
#else
            // This records the failure without returning, so the read-only open below is still
            // checked. In a forked child it also turns the exit code into 1, which fails the
            // parent's test.
            ADD_FAILURE() << "a read-only file was opened for update";
#endif
        }
        IDataStream* read = fs->OpenForRead("locked.bin", true);
        ASSERT_NE(read, nullptr);
        read->Close();
        fs->Release();
        std::filesystem::permissions(folder / "locked.bin", std::filesystem::perms::owner_all);
    });
}

}  // namespace
}  // namespace Tavora
