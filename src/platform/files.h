// Files, folders and read-only mappings: the part of the platform layer the
// storage streams and file systems stand on. Paths are 8-bit strings in the
// system's code page, used as given.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Tavora::Platform {

// The separator the platform's paths use between folder and name.
#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The longest path the file functions accept, without the terminator.
inline constexpr std::size_t kMaxPath = 259;

// Buffered files (the standard stdio modes: "rb", "rb+", "wb"). Positions are
// 64-bit on both platforms.
std::FILE* FileOpen(const char* path, const char* mode);
std::size_t FileRead(std::FILE* file, void* buffer, std::size_t size, std::size_t count);
std::size_t FileWrite(std::FILE* file, const void* buffer, std::size_t size, std::size_t count);
// origin 0: from the start, 1: from the current position, 2: from the end.
bool FileSeek(std::FILE* file, std::int64_t offset, int origin);
std::int64_t FileTell(std::FILE* file);
// Pushes buffered bytes through to the disk; false when any write to the
// file so far has failed or the push fails.
bool FileFlush(std::FILE* file);
// False when the close itself fails (buffered bytes that could not go out).
bool FileClose(std::FILE* file);

// Saving a file whole: the bytes go to a new file beside the target, which
// then takes the target's place in one move.

// Creates a new file for writing ("wb") in the folder of target, under a
// name no entry of that folder had: the file is made exclusively, so an
// entry of that name (a link included) is never opened or followed. When
// target is an existing file the new one takes its permissions (and on
// POSIX its group, and its owner where the caller may hand files on),
// otherwise those every new file gets. The new file's path goes to path; it
// is never longer than kMaxPath, and fits whenever target does. Null when
// target names no file in a folder or no file could be made.
std::FILE* FileCreateBeside(const char* target, std::string& path);

// Moves the file from to the path to, replacing what is there in one step,
// but only when to is absent or the caller may write it (POSIX: write
// access; Win32: no read-only attribute): a protected to makes the move
// fail with both files left as they were. On POSIX the folder is synced
// after the move, so that the move itself reaches the disk (a failing sync
// cannot undo the move and is not reported).
bool MoveIntoPlace(const char* from, const char* to);

// A read-only view of a whole file. Handles are the platform's, kept as
// integers so this header needs no system header.
struct MappedView {
    std::intptr_t file = -1;     // the open file, -1 when none
    std::intptr_t mapping = 0;   // the mapping object (Windows), 0 when none
    const void* data = nullptr;  // the first byte, null when the file could not be mapped
    std::int64_t size = 0;       // bytes in the view
};

// Opens path for reading (other readers allowed) and maps all of it. On
// failure data stays null, and whatever was opened is left in view for
// UnmapFile to close. An empty file cannot be mapped.
void MapFile(const char* path, MappedView& view);
// Unmaps the view and closes the handles that are open; view is reset.
void UnmapFile(MappedView& view);

// Folder operations; each reports success.
bool DeleteFilePath(const char* path);
// Replaces to when it exists, and returns only once the move is on disk where
// the platform offers that.
bool MovePath(const char* from, const char* to);
bool MakeFolder(const char* path);
// Removes an empty folder.
bool RemoveFolder(const char* path);
bool IsFolder(const char* path);

struct FolderEntry {
    std::string name;
    bool isFolder;
};
// Every entry of the folder ("" is the current folder) other than "." and
// "..", hidden and system entries included, in the order the platform gives.
// False, leaving entries untouched, when the folder cannot be read.
bool ListFolder(const char* folder, std::vector<FolderEntry>& entries);

}  // namespace Tavora::Platform
