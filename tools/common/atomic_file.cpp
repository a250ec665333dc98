#include "common/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "common/descriptor_io.h"
#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

namespace fs = std::filesystem;

// The folder a path's file goes into ("." for a bare name).
fs::path FolderOf(const fs::path& path) {
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Six characters that differ from run to run and from call to call.
std::string RandomSuffix() {
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    std::minstd_rand generator(seed ^ (static_cast<unsigned>(getpid()) << 16) ^ counter.fetch_add(1));
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix(6, 'x');
    for (char& c : suffix) c = kAlphabet[generator() % (sizeof kAlphabet - 1)];
    return suffix;
}

// An exclusive new file beside path: O_EXCL refuses an existing name, link
// or not, and O_NOFOLLOW a link planted there. The mode is the usual one
// (0666 less the umask), as a file opened by name would have.
int CreateTemporaryBeside(const fs::path& path, std::string& temporary) {
    const fs::path folder = FolderOf(path);
    const std::string base = "." + path.filename().string() + ".partial-";
    for (int attempt = 0; attempt < 64; ++attempt) {
        temporary = (folder / (base + RandomSuffix())).string();
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}


void MoveIntoPlace(const std::string& from, const std::string& to) {
    std::error_code error;
    // A file replaces a file or a link at the name by the rename itself. A
    // folder cannot be renamed over a folder that holds files, nor over a
    // file or a link: what is there goes first (a link itself, never what
    // it points to).
    if (fs::is_directory(fs::symlink_status(from, error))) {
        const fs::file_status there = fs::symlink_status(to, error);
        if (fs::is_directory(there))
            fs::remove_all(to, error);
        else if (fs::exists(there) || fs::is_symlink(there))
            fs::remove(to, error);
    }
    fs::rename(from, to, error);
    if (error) throw FileError(to, "cannot move into place: " + error.message());
}

}  // namespace

void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    WriteFileBytes(path, bytes.data(), bytes.size());
}

void WriteFileBytes(const std::string& path, const void* data, std::size_t size) {
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(path, error))) throw FileError(path, "cannot create: it is a folder");
    std::string temporary;
    const int fd = CreateTemporaryBeside(path, temporary);
    if (fd < 0) throw FileError(path, std::string("cannot create: ") + std::strerror(errno));
    const bool written = WriteAll(fd, static_cast<const unsigned char*>(data), size);
    const int writeErrno = errno;
    // The last bytes may reach the disk only at close: a full disk shows now.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        const int reason = !written ? writeErrno : errno;
        ::unlink(temporary.c_str());
        throw FileError(path, std::string("write failed: ") + std::strerror(reason));
    }
    try {
        MoveIntoPlace(temporary, path);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

PrivateFolder::PrivateFolder(const fs::path& parent, const std::string& prefix) {
    std::error_code error;
    const fs::path base = parent.empty() ? fs::temp_directory_path(error) : parent;
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
    std::error_code error;
    if (!path_.empty()) fs::remove_all(path_, error);
}

StagedPath::StagedPath(std::string path)
    : path_(std::move(path)), folder_(FolderOf(path_), "." + fs::path(path_).filename().string() + ".partial") {
    if (!folder_.Ok()) throw FileError(path_, std::string("cannot create: ") + std::strerror(errno));
    temporary_ = (folder_ / fs::path(path_).filename().string()).string();
}

StagedPath::~StagedPath() = default;  // the private folder goes with what is left in it

void StagedPath::Commit() {
    MoveIntoPlace(temporary_, path_);
}

void CheckFolderTakesFiles(const std::string& folder) {
    std::string temporary;
    const int fd = CreateTemporaryBeside(fs::path(folder) / "probe", temporary);
    if (fd < 0) throw FileError(folder, std::string("cannot write into the folder: ") + std::strerror(errno));
    ::close(fd);
    ::unlink(temporary.c_str());
}

}  // namespace Tavora::Tool
