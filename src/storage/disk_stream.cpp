/*
 * Wraps an open stdio file in a stream that owns it. Each of the three closing calls ends by
 * deleting the object, so the stream must not be used after any of them. Open goes through Adopt,
 * which leaves the file either owned by a stream or closed.
 */
#include "storage/disk_stream.h"

#include <new>

#include "platform/files.h"

namespace Tavora {

DiskStream* DiskStream::Open(const char* path, const char* mode) {
    if (path == nullptr) return nullptr;
    std::FILE* file = Platform::FileOpen(path, mode);
    return file != nullptr ? Adopt(file, path) : nullptr;
}

DiskStream* DiskStream::Adopt(std::FILE* file, const char* path) {
    DiskStream* stream = nullptr;
    try {
        // The object and its copy of the path both need memory. If either runs out, no stream owns
        // the file yet, so the catch has to close it.
        stream = new DiskStream(file, path);
    } catch (const std::bad_alloc&) {
        Platform::FileClose(file);
    }
    return stream;
}

int DiskStream::Write(const void* buffer, int size, int count) {
    if (buffer == nullptr || size <= 0 || count <= 0) return 0;
    return static_cast<int>(Platform::FileWrite(file_, buffer, static_cast<std::size_t>(size),
                                                static_cast<std::size_t>(count)));
}

int DiskStream::Read(void* buffer, int size, int count) {
    if (buffer == nullptr || size <= 0 || count <= 0) return 0;
    return static_cast<int>(Platform::FileRead(file_, buffer, static_cast<std::size_t>(size),
                                               static_cast<std::size_t>(count)));
}

bool DiskStream::Seek(int64_t offset, int origin) {
    return Platform::FileSeek(file_, offset, origin == 0 || origin == 1 ? origin : 2);
}

int64_t DiskStream::Tell() { return Platform::FileTell(file_); }

// Measures by moving to the end and back: at position 40 of a 100-byte file it returns 100 and
// goes back to 40. A file that cannot seek gives -1.
int64_t DiskStream::GetSize() {
    const int64_t position = Tell();
    if (!Seek(0, 2)) return -1;
    const int64_t size = Tell();
    Seek(position, 0);
    return size;
}

void DiskStream::Close() {
    Platform::FileClose(file_);
    delete this;
}

bool DiskStream::CloseAndDelete() {
    Platform::FileClose(file_);
    // The path is read from name_, so this has to come before the object is deleted.
    Platform::DeleteFilePath(name_.c_str());
    delete this;
    return true;
}

bool DiskStream::CloseChecked() {
    const bool flushed = Platform::FileFlush(file_);
    // The close stands on its own line so that it runs even after a failed flush; joined directly
    // with &&, it would be skipped and the file left open.
    const bool closed = Platform::FileClose(file_);
    delete this;
    return flushed && closed;
}

}  // namespace Tavora
