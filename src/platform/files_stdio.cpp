// The buffered file functions both platforms share: the C library's own.
// Positioning and flushing through to the disk differ and live in the
// backends.
#include <cstdio>

#include "platform/files.h"

namespace Tavora::Platform {

std::FILE* FileOpen(const char* path, const char* mode) { return std::fopen(path, mode); }

std::size_t FileRead(std::FILE* file, void* buffer, std::size_t size, std::size_t count) {
    return std::fread(buffer, size, count, file);
}

std::size_t FileWrite(std::FILE* file, const void* buffer, std::size_t size, std::size_t count) {
    return std::fwrite(buffer, size, count, file);
}

bool FileClose(std::FILE* file) { return std::fclose(file) == 0; }

}  // namespace Tavora::Platform
