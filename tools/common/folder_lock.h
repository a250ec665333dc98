// One run of the tool at a time writes into a folder. Two runs into the same
// folder would otherwise each put whole files in place, but the folder
// would end up with some files of one run and some of the other; the
// second run now stops at once instead, before any work.
#pragma once

#include <string>
#include <vector>

namespace Tavora::Tool {

class FolderLock {
public:
    // Creates the folder when needed and locks it (an advisory lock on the
    // folder itself, released when the run ends, also when it dies). Throws
    // a ToolError naming the folder when it cannot be made, or when another
    // run holds it: "another tavora run is writing into this folder".
    // Folders it made that are still empty when it is released are removed,
    // so a run that fails before writing leaves nothing.
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
    std::vector<std::string> made_;
};

// The same for a file whose runs must not overlap (a batch manifest, whose
// report and stamps two runs would both write): busy is the message when
// another run holds it.
class FileLock {
public:
    FileLock(const std::string& path, const char* busy);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

}  // namespace Tavora::Tool
