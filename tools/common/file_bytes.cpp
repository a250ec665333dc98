#include "common/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

// An open descriptor, closed with its owner.
class ReadDescriptor {
public:
    // Opens path without waiting: a FIFO that nobody writes would otherwise
    // hold open() forever. Once open, reads wait again, so a pipe with a
    // writer is read as it comes and one without ends at once. Throws a
    // ToolError naming path when it cannot be opened, is a folder, or is not
    // a regular file and regularOnly is set.
    ReadDescriptor(const std::string& path, bool regularOnly) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) {
            if (errno == EISDIR) throw FileError(path, "is a folder, not a file");
            throw FileError(path, std::string("cannot open: ") + std::strerror(errno));
        }
        struct stat info {};
        if (::fstat(fd_, &info) != 0) Fail(path, std::string("cannot open: ") + std::strerror(errno));
        if (S_ISDIR(info.st_mode)) Fail(path, "is a folder, not a file");
        if (regularOnly && !S_ISREG(info.st_mode)) Fail(path, "not a regular file (a device, a pipe or a socket)");
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0)
            Fail(path, std::string("cannot open: ") + std::strerror(errno));
        size_ = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0;
    }
    ~ReadDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;

    // The size a regular file had when it was opened; 0 for anything else.
    std::size_t Size() const { return size_; }

    // Appends up to maxBytes more bytes to bytes, until the end of the file.
    void ReadInto(std::vector<unsigned char>& bytes, std::size_t maxBytes, const std::string& path) const {
        constexpr std::size_t kBlock = 1 << 16;
        while (maxBytes > 0) {
            const std::size_t at = bytes.size(), want = std::min(kBlock, maxBytes);
            bytes.resize(at + want);
            const ssize_t n = ::read(fd_, bytes.data() + at, want);
            if (n < 0 && errno == EINTR) {
                bytes.resize(at);
                continue;
            }
            if (n < 0) throw FileError(path, std::string("read failed: ") + std::strerror(errno));
            bytes.resize(at + static_cast<std::size_t>(n));
            if (n == 0) return;
            maxBytes -= static_cast<std::size_t>(n);
        }
    }

private:
    [[noreturn]] void Fail(const std::string& path, const std::string& what) {
        ::close(fd_);
        fd_ = -1;
        throw FileError(path, what);
    }

    int fd_ = -1;
    std::size_t size_ = 0;
};

}  // namespace

std::vector<unsigned char> ReadFileBytes(const std::string& path) {
    const ReadDescriptor file(path, true);
    std::vector<unsigned char> bytes;
    bytes.reserve(file.Size());
    file.ReadInto(bytes, static_cast<std::size_t>(-1), path);
    return bytes;
}

std::vector<unsigned char> ReadFileHead(const std::string& path, std::size_t maxBytes) {
    const ReadDescriptor file(path, false);
    std::vector<unsigned char> bytes;
    bytes.reserve(std::min(maxBytes, file.Size()));
    file.ReadInto(bytes, maxBytes, path);
    return bytes;
}

}  // namespace Tavora::Tool
