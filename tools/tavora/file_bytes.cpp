/*
 * Moves whole files between disk and a byte vector in one call, turning a failed open into a
 * FileError that carries the system's reason.
 */
#include "file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tool_error.h"

namespace Tavora::Tool {

std::vector<unsigned char> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError(path, std::string("cannot open: ") + std::strerror(errno));
    // The extra parentheses keep this from being parsed as a function declaration. An empty file
    // gives an empty vector.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw FileError(path, "read failed");
    return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    // An existing file loses its contents here, before the first new byte is written.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw FileError(path, std::string("cannot create: ") + std::strerror(errno));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw FileError(path, "write failed");
}

}  // namespace Tavora::Tool
