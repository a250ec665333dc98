#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/files.h"

namespace Tavora::Platform {

bool FileSeek(std::FILE* file, std::int64_t offset, int origin) {
    const int whence = origin == 0 ? SEEK_SET : (origin == 1 ? SEEK_CUR : SEEK_END);
    return fseeko(file, static_cast<off_t>(offset), whence) == 0;
}

std::int64_t FileTell(std::FILE* file) { return static_cast<std::int64_t>(ftello(file)); }

bool FileFlush(std::FILE* file) {
    return std::fflush(file) == 0 && std::ferror(file) == 0 && fsync(fileno(file)) == 0;
}

void MapFile(const char* path, MappedView& view) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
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
    view = MappedView{};
}

bool DeleteFilePath(const char* path) { return unlink(path) == 0; }

bool MovePath(const char* from, const char* to) { return std::rename(from, to) == 0; }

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
