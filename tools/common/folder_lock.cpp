#include "common/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

// path opened (with extra flags) and locked exclusively; throws a ToolError
// naming path, saying busy when another run holds the lock.
int OpenLocked(const std::string& path, int flags, const char* cannotOpen, const char* busy) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | flags);
    if (fd < 0) throw FileError(path, std::string(cannotOpen) + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        ::close(fd);
        if (reason == EWOULDBLOCK) throw FileError(path, busy);
        throw FileError(path, std::string("cannot lock it: ") + std::strerror(reason));
    }
    return fd;
}

}  // namespace

FolderLock::FolderLock(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The folders this run makes, innermost first, so that a run that
    // writes nothing leaves none of them behind.
    for (fs::path p = fs::absolute(folder, error); !error && !p.empty() && !fs::exists(fs::symlink_status(p));
         p = p.parent_path()) {
        made_.push_back(p.string());
        if (p == p.parent_path()) break;
    }
    fs::create_directories(folder, error);
    if (error) throw FileError(folder, "cannot create the folder: " + error.message());
    fd_ = OpenLocked(folder, O_DIRECTORY, "not a folder that can be written into",
                     "another tavora run is writing into this folder");
}

FolderLock::~FolderLock() {
    if (fd_ < 0) return;
    // Still holding the lock: a folder this run made and left empty goes
    // (rmdir refuses one that holds anything), and with it the empty
    // folders made above it.
    for (const std::string& folder : made_)
        if (::rmdir(folder.c_str()) != 0) break;
    ::close(fd_);  // closing releases the lock
}

FileLock::FileLock(const std::string& path, const char* busy)
    : fd_(OpenLocked(path, 0, "cannot open", busy)) {}

FileLock::~FileLock() { ::close(fd_); }

}  // namespace Tavora::Tool
