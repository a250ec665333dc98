// A read-only folder object: opens files as memory mappings and wraps
// memory blocks as streams. Everything else it refuses.
#pragma once

#include "platform/files.h"
#include "storage/mapped_stream.h"
#include "tavora/file_system.h"

namespace Tavora {

class MappedFileSystem final : public IFileSystem {
public:
    // The folder path is only stored. Null when memory runs out or the path
    // is longer than 259 characters.
    static MappedFileSystem* Create(const char* folder);

    IDataStream* OpenForWrite(const char*) override { return nullptr; }
    // Maps the file named exactly name; null when it cannot be mapped (an
    // empty file cannot).
    IDataStream* OpenForRead(const char* name, bool readOnly) override;
    bool Remove(const char*) override { return false; }
    bool Move(const char*, const char*) override { return false; }
    IFileSystem* MakeDirectory(const char*) override { return nullptr; }
    IFileSystem* OpenDirectory(const char*, int) override { return nullptr; }
    bool RemoveTree(const char*) override { return false; }
    bool Rename(const char*, const char*) override { return false; }
    const char* GetPath() override { return nullptr; }
    bool List(std::vector<FileSystemEntry>&) override { return false; }
    void Release() override { Destroy(1); }
    IFileSystem* Destroy(int flags) override;

    // A stream over the host's block; null for a null block or size <= 0.
    IDataStream* OpenMemory(const void* data, int size);

private:
    MappedFileSystem() { folder_[0] = '\0'; }
    ~MappedFileSystem() = default;

    char folder_[Platform::kMaxPath + 1];
};

}  // namespace Tavora
