/*
 * Opens, maps, lists, moves and removes files through the ANSI Win32 calls and the C runtime's
 * stdio. A mapping keeps its handles as integers in a MappedView, which MapFile fills step by step
 * and UnmapFile takes apart. For replacing a file, CreateNewFile makes the new one under a name
 * drawn with UniqueSeed's help, FileFlush gets its data to disk and MoveIntoPlace puts it over the
 * target.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/platform_backend.h"

namespace Tavora::Platform {

namespace {
HANDLE AsHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
std::intptr_t AsInteger(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }
}  // namespace

bool FileSeek(std::FILE* file, std::int64_t offset, int origin) {
    const int whence = origin == 0 ? SEEK_SET : (origin == 1 ? SEEK_CUR : SEEK_END);
    return _fseeki64(file, offset, whence) == 0;
}

std::int64_t FileTell(std::FILE* file) { return _ftelli64(file); }

// fflush hands the stdio buffer to Windows, ferror catches a write that failed earlier, and
// _commit has Windows write its own buffers to disk.
bool FileFlush(std::FILE* file) {
    return std::fflush(file) == 0 && std::ferror(file) == 0 && _commit(_fileno(file)) == 0;
}

// Handles go into view as soon as they are open, so after an early return UnmapFile still has to
// close them; success shows in view.data.
void MapFile(const char* path, MappedView& view) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    view.file = AsInteger(file);
    DWORD high = 0;
    // 0xFFFFFFFF is both the failure mark and a possible low half of a size, so the last error has
    // to tell them apart.
    const DWORD low = GetFileSize(file, &high);
    // A view of 4 GiB or more does not fit a 32-bit address space; an empty
    // file cannot be mapped at all.
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return;
    if (high != 0 || low == 0) return;
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) return;
    view.mapping = AsInteger(mapping);
    const void* data = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (data == nullptr) return;
    view.data = data;
    view.size = static_cast<std::int64_t>(low);
}

// Undoes as much of MapFile as was reached: the view first, then the mapping, then the file.
void UnmapFile(MappedView& view) {
    if (view.data != nullptr && view.mapping != 0) UnmapViewOfFile(view.data);
    if (view.mapping != 0) CloseHandle(AsHandle(view.mapping));
    if (view.file != -1) CloseHandle(AsHandle(view.file));
    view = MappedView{};
}

bool DeleteFilePath(const char* path) { return DeleteFileA(path) != 0; }

bool MovePath(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::FILE* CreateNewFile(const char* path, const char* like, bool& exists) {
    exists = false;
    // The target's hidden, system and archive marks come along; a read-only
    // target is not replaced at all.
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    const DWORD old = like != nullptr ? GetFileAttributesA(like) : INVALID_FILE_ATTRIBUTES;
    if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        const DWORD carried = old & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        // FILE_ATTRIBUTE_NORMAL is valid only on its own, so carried marks replace it instead of
        // being added.
        if (carried != 0) attributes = carried;
    }
    // CREATE_NEW makes the existence test and the creation one step, so two processes cannot both
    // get the same name.
    HANDLE handle = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        return nullptr;
    }
    // From here the descriptor owns the handle, and after _fdopen the stream owns the descriptor;
    // each failure path therefore closes just the outermost owner before deleting the file.
    const int fd = _open_osfhandle(AsInteger(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        DeleteFileA(path);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        _close(fd);
        DeleteFileA(path);
    }
    return file;
}

bool MoveIntoPlace(const char* from, const char* to) {
    const DWORD attributes = GetFileAttributesA(to);
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return false;
    // A target that another move is replacing at this moment, or that a
    // reader holds open without sharing deletion, refuses the move for a
    // while: try again for up to about half a second.
    for (DWORD wait = 1;; wait *= 2) {
        if (MovePath(from, to)) return true;
        const DWORD error = GetLastError();
        // Sleeps of 1, 2, 4 up to 256 ms add up to 511 ms; the tenth attempt, with wait at 512, is
        // the last. Other errors end the loop at once.
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || wait > 256) return false;
        Sleep(wait);
    }
}

std::uint64_t UniqueSeed() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    // The process id sits above the counter's low 40 bits, so processes reading the same tick
    // still get different seeds.
    return (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40) ^ static_cast<std::uint64_t>(counter.QuadPart);
}

bool MakeFolder(const char* path) { return CreateDirectoryA(path, nullptr) != 0; }

bool RemoveFolder(const char* path) { return RemoveDirectoryA(path) != 0; }

bool IsFolder(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ListFolder(const char* folder, std::vector<FolderEntry>& entries) {
    std::string pattern = folder != nullptr ? folder : "";
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return false;
    std::vector<FolderEntry> found;
    do {
        if (std::strcmp(data.cFileName, ".") == 0 || std::strcmp(data.cFileName, "..") == 0) continue;
        found.push_back({data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(search, &data));
    FindClose(search);
    // Swapped in at the end, so a folder that cannot be searched leaves the caller's list as it
    // was.
    entries.swap(found);
    return true;
}

}  // namespace Tavora::Platform
