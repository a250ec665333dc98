/*
 * Turns names into full paths under one stored folder and hands them to the platform's file calls.
 * Opening, removing and the folder calls build the path in the object's single scratch buffer, so
 * a path must be used before the next ComposePath on the same object. Subfolders come back as
 * separate objects with buffers of their own, which lets RemoveTree recurse while it walks a
 * listing. The destructor is private, so callers end an object through Release.
 */
#include "storage/disk_file_system.h"

#include <cstring>
#include <new>

namespace Tavora {

DiskFileSystem* DiskFileSystem::Create(const char* folder, bool check) {
    if (folder == nullptr) folder = "";
    if (std::strlen(folder) > Platform::kMaxPath) return nullptr;
    auto* fs = new (std::nothrow) DiskFileSystem();
    if (fs == nullptr) return nullptr;
    std::strcpy(fs->folder_, folder);
    // Without the check the folder counts as valid unseen. MakeDirectory and OpenDirectory use
    // this, having just made or tested the folder themselves.
    fs->valid_ = !check || Platform::IsFolder(folder);
    return fs;
}

const char* DiskFileSystem::ComposePath(const char* name) {
    if (name == nullptr) return nullptr;
    const std::size_t folderLength = std::strlen(folder_);
    const std::size_t nameLength = std::strlen(name);
    if (folderLength == 0) {
        if (nameLength > Platform::kMaxPath) return nullptr;
        std::memcpy(scratch_, name, nameLength + 1);
        return scratch_;
    }
    const bool separated = folder_[folderLength - 1] == Platform::kPathSeparator;
    // A folder of 3 characters with no closing separator and a name of 5 give 3 + 1 + 5 = 9. The
    // limit is tested before anything is copied, and the buffer has one more byte for the closing
    // zero, which the nameLength + 1 copy brings along.
    const std::size_t total = folderLength + (separated ? 0 : 1) + nameLength;
    if (total > Platform::kMaxPath) return nullptr;
    std::memcpy(scratch_, folder_, folderLength);
    std::size_t at = folderLength;
    if (!separated) scratch_[at++] = Platform::kPathSeparator;
    std::memcpy(scratch_ + at, name, nameLength + 1);
    return scratch_;
}

DiskStream* DiskFileSystem::OpenStream(const char* name, const char* mode) {
    const char* path = ComposePath(name);
    return path != nullptr ? DiskStream::Open(path, mode) : nullptr;
}

bool DiskFileSystem::Remove(const char* name) {
    const char* path = ComposePath(name);
    return path != nullptr && Platform::DeleteFilePath(path);
}

bool DiskFileSystem::Move(const char* from, const char* to) {
    return from != nullptr && to != nullptr && Platform::MovePath(from, to);
}

IFileSystem* DiskFileSystem::MakeDirectory(const char* name) {
    const char* path = ComposePath(name);
    if (path == nullptr || !Platform::MakeFolder(path)) return nullptr;
    // path points into this object's scratch buffer; Create copies it into the new object's own
    // folder_.
    return Create(path, false);
}

IFileSystem* DiskFileSystem::OpenDirectory(const char* name, int) {
    const char* path = ComposePath(name);
    if (path == nullptr || !Platform::IsFolder(path)) return nullptr;
    return Create(path, false);
}

// Goes depth first and stops at the first failure, so a false result can leave the tree partly
// removed. The cast holds because OpenDirectory returns either null or an object made by Create.
bool DiskFileSystem::RemoveTree(const char* name) {
    auto* sub = static_cast<DiskFileSystem*>(OpenDirectory(name, 0));
    if (sub == nullptr) return false;
    std::vector<FileSystemEntry> entries;
    bool ok = sub->List(entries);
    for (std::size_t i = 0; ok && i < entries.size(); ++i) {
        const char* entry = entries[i].name.c_str();
        ok = entries[i].isDirectory ? sub->RemoveTree(entry) : sub->Remove(entry);
    }
    // The emptied folder goes with the platform's folder removal: the file
    // deletion the entries use refuses folders.
    if (ok) {
        const char* path = ComposePath(name);
        ok = path != nullptr && Platform::RemoveFolder(path);
    }
    sub->Release();
    return ok;
}

bool DiskFileSystem::List(std::vector<FileSystemEntry>& entries) {
    std::vector<Platform::FolderEntry> found;
    if (!Platform::ListFolder(folder_, found)) return false;
    // The list is built aside and swapped in at the end: a failed listing leaves the caller's
    // entries as they were, and a good one replaces them instead of adding to them.
    std::vector<FileSystemEntry> listed;
    listed.reserve(found.size());
    for (auto& entry : found) listed.push_back({std::move(entry.name), entry.isFolder ? 1 : 0});
    entries.swap(listed);
    return true;
}

IFileSystem* DiskFileSystem::Destroy(int flags) {
    if (flags & 1) delete this;
    return this;
}

}  // namespace Tavora
