// Writing to a POSIX file descriptor until every byte is out: write() may
// take fewer bytes than given, and a signal may interrupt it.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace Tavora::Tool {

// False when a write fails (errno says why).
inline bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace Tavora::Tool
