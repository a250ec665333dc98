/*
 * Implements file positioning, mapping, replacement and folder listing on POSIX calls, reporting
 * failure through return values or, for MapFile, an empty data pointer. A whole-file save starts
 * with CreateNewFile, which makes a file that did not exist, and ends with MoveIntoPlace, which
 * renames it over the target. MapFile records each resource in the view as it is acquired, so
 * UnmapFile can release a partial result as well as a full one.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/platform_backend.h"

namespace Tavora::Platform {

bool FileSeek(std::FILE* file, std::int64_t offset, int origin) {
    const int whence = origin == 0 ? SEEK_SET : (origin == 1 ? SEEK_CUR : SEEK_END);
    return fseeko(file, static_cast<off_t>(offset), whence) == 0;
}

std::int64_t FileTell(std::FILE* file) { return static_cast<std::int64_t>(ftello(file)); }

bool FileFlush(std::FILE* file) {
    // The order matters: fflush hands the stdio buffer to the kernel, and only then can fsync push
    // those bytes to disk. ferror catches a write that failed earlier.
    return std::fflush(file) == 0 && std::ferror(file) == 0 && fsync(fileno(file)) == 0;
}

void MapFile(const char* path, MappedView& view) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // Stored before the checks below, so that UnmapFile closes the descriptor even when they
    // return early.
    view.file = fd;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return;
    void* data = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) return;
    view.data = data;
    view.size = static_cast<std::int64_t>(info.st_size);
}

void UnmapFile(MappedView& view) {
    if (view.data != nullptr) munmap(const_cast<void*>(view.data), static_cast<std::size_t>(view.size));
    if (view.file >= 0) close(static_cast<int>(view.file));
    // The reset makes a second call on the same view do nothing.
    view = MappedView{};
}

bool DeleteFilePath(const char* path) { return unlink(path) == 0; }

bool MovePath(const char* from, const char* to) { return std::rename(from, to) == 0; }

std::FILE* CreateNewFile(const char* path, const char* like, bool& exists) {
    exists = false;
    struct stat info {};
    const bool carry = like != nullptr && stat(like, &info) == 0 && S_ISREG(info.st_mode);
    // The permission bits only: a rewritten file does not inherit set-user
    // or set-group execution.
    const mode_t mode = carry ? (info.st_mode & 0777) : 0666;
    // O_EXCL makes the existence test and the creation one step, so no other process can slip a
    // file in between.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        exists = errno == EEXIST;
        return nullptr;
    }
    if (carry) {
        // Owner and group as the target had them where this caller may set
        // them (root, or a group it belongs to); then the mode again, which
        // the creation cut by the umask. Neither failure fails the save.
        [[maybe_unused]] const bool ownerKept =
            fchown(fd, info.st_uid, info.st_gid) == 0 || fchown(fd, static_cast<uid_t>(-1), info.st_gid) == 0;
        // With a target of mode 0664 and a umask of 022, open creates 0644 and this restores 0664.
        [[maybe_unused]] const bool modeKept = fchmod(fd, mode) == 0;
    }
    std::FILE* file = fdopen(fd, "wb");
    // No stream owns the descriptor yet, so it is closed here, and the empty file is removed.
    if (file == nullptr) {
        close(fd);
        unlink(path);
    }
    return file;
}

bool MoveIntoPlace(const char* from, const char* to) {
    // rename needs write access to the folder, not to the file it replaces, so a read-only target
    // has to be refused here.
    if (faccessat(AT_FDCWD, to, W_OK, AT_EACCESS) != 0 && errno != ENOENT) return false;
    // The folder's name first: once the file is in place nothing may fail
    // for memory, or a save that happened would be reported as failed.
    const std::string name = to;
    const std::size_t slash = name.rfind('/');
    // "a/b" gives "a", "/b" gives "/", and a bare "b" gives the current folder.
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
    if (std::rename(from, to) != 0) return false;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return true;
}

std::uint64_t UniqueSeed() {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // Nanoseconds stay below 2^30, so they fill the low 30 bits without touching the seconds.
    return (static_cast<std::uint64_t>(getpid()) << 40) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
           static_cast<std::uint64_t>(now.tv_nsec);
}

bool MakeFolder(const char* path) { return mkdir(path, 0777) == 0; }

bool RemoveFolder(const char* path) { return rmdir(path) == 0; }

bool IsFolder(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool ListFolder(const char* folder, std::vector<FolderEntry>& entries) {
    const std::string base = (folder == nullptr || *folder == '\0') ? std::string(".") : std::string(folder);
    DIR* dir = opendir(base.c_str());
    if (dir == nullptr) return false;
    std::vector<FolderEntry> found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool isFolder = false;
        // Some file systems report no type, and a link reports only itself; IsFolder follows the
        // link, so one to a folder counts as a folder.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            isFolder = IsFolder((base + kPathSeparator + name).c_str());
        } else {
            isFolder = entry->d_type == DT_DIR;
        }
        found.push_back({name, isFolder});
    }
    closedir(dir);
    entries.swap(found);
    return true;
}

}  // namespace Tavora::Platform
