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
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) throw FileError(folder, std::string("not a folder that can be written into: ") + std::strerror(errno));
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        ::close(fd_);
        fd_ = -1;
        if (reason == EWOULDBLOCK) throw FileError(folder, "another tavora run is writing into this folder");
        throw FileError(folder, std::string("cannot lock the folder: ") + std::strerror(reason));
    }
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

}  // namespace Tavora::Tool
