// A folder of the disk. Full paths are the folder path, the platform's
// separator and the name; with an empty folder path names are used as given.
#pragma once

#include "platform/files.h"
#include "storage/disk_stream.h"
#include "tavora/file_system.h"

namespace Tavora {

class DiskFileSystem final : public IFileSystem {
public:
    // folder may be null (no folder). With check set the object is valid
    // only when folder names an existing folder. Null when the path is
    // longer than 259 characters or memory runs out.
    static DiskFileSystem* Create(const char* folder, bool check);

    IDataStream* OpenForWrite(const char* name) override { return OpenStream(name, "wb"); }
    IDataStream* OpenForRead(const char* name, bool readOnly) override {
        return OpenStream(name, readOnly ? "rb" : "rb+");
    }
    bool Remove(const char* name) override;
    bool Move(const char* from, const char* to) override;
    IFileSystem* MakeDirectory(const char* name) override;
    IFileSystem* OpenDirectory(const char* name, int ignored) override;
    bool RemoveTree(const char* name) override;
    bool Rename(const char* from, const char* to) override { return Move(from, to); }
    const char* GetPath() override { return folder_; }
    bool List(std::vector<FileSystemEntry>& entries) override;
    void Release() override { Destroy(1); }
    IFileSystem* Destroy(int flags) override;

    bool GetAuxFlag() const { return auxFlag_; }
    bool IsValid() const { return valid_; }

    // The stream behind OpenForWrite and OpenForRead, as its own type.
    DiskStream* OpenStream(const char* name, const char* mode);
    // The full path of name in the scratch buffer (valid until the next
    // call), or null when it would not fit.
    const char* ComposePath(const char* name);

private:
    DiskFileSystem() { folder_[0] = scratch_[0] = '\0'; }
    ~DiskFileSystem() = default;

    char folder_[Platform::kMaxPath + 1];
    char scratch_[Platform::kMaxPath + 1];
    bool auxFlag_ = false;
    bool valid_ = false;
};

}  // namespace Tavora
