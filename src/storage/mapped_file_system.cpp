/*
 * Hands out read-only streams over mapped files and host memory, and returns null rather than a
 * stream with no bytes behind it. The stored folder is not put in front of names. Streams keep no
 * pointer to the object that opened them, so they may outlive it.
 */
#include "storage/mapped_file_system.h"

#include <cstring>
#include <new>

namespace Tavora {

MappedFileSystem* MappedFileSystem::Create(const char* folder) {
    if (folder == nullptr) folder = "";
    if (std::strlen(folder) > Platform::kMaxPath) return nullptr;
    auto* fs = new (std::nothrow) MappedFileSystem();
    if (fs != nullptr) std::strcpy(fs->folder_, folder);
    return fs;
}

IDataStream* MappedFileSystem::OpenForRead(const char* name, bool) {
    MappedStream* stream = MappedStream::OpenFile(name);
    // OpenFile returns a stream even when the mapping failed, so the missing data is tested here;
    // Close also deletes the stream.
    if (stream != nullptr && stream->GetData() == nullptr) {
        stream->Close();
        return nullptr;
    }
    return stream;
}

IDataStream* MappedFileSystem::OpenMemory(const void* data, int size) {
    if (data == nullptr || size <= 0) return nullptr;
    MappedStream* stream = MappedStream::OverMemory(data, size);
    if (stream != nullptr && stream->GetData() == nullptr) {
        stream->Close();
        return nullptr;
    }
    return stream;
}

IFileSystem* MappedFileSystem::Destroy(int flags) {
    if (flags & 1) delete this;
    return this;
}

}  // namespace Tavora
