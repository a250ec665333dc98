#include "common/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/tool_error.h"

namespace Tavora::Tool {

std::vector<unsigned char> ReadFileBytes(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) throw FileError(path, "is a folder, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError(path, std::string("cannot open: ") + std::strerror(errno));
    std::vector<unsigned char> bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        throw FileError(path, "read failed");
    }
    if (in.bad()) throw FileError(path, "read failed");
    return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    WriteFileBytes(path, bytes.data(), bytes.size());
}

void WriteFileBytes(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw FileError(path, std::string("cannot create: ") + std::strerror(errno));
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();  // the last bytes reach the disk here: a full disk shows now
    if (!out) throw FileError(path, std::string("write failed: ") + std::strerror(errno));
}

}  // namespace Tavora::Tool
