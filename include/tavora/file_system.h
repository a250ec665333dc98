// A folder that opens byte streams by name and manages files and
// sub-folders.
#ifndef TAVORA_FILE_SYSTEM_H
#define TAVORA_FILE_SYSTEM_H

#include <string>
#include <vector>

#include "config.h"
#include "data_stream.h"

namespace Tavora {

// One element of a folder listing.
struct FileSystemEntry {
    std::string name;
    int isDirectory;  // 1 for a folder, 0 otherwise
};

// Names are 8-bit strings in the system's code page. A name whose full path
// would not fit 259 characters is refused as a failure of the operation.
// Failures come back as false or null; nothing is thrown or shown.
class TAVORA_INTERFACE IFileSystem {
public:
    // Creates or truncates the file for writing; null on failure.
    virtual IDataStream* OpenForWrite(const char* name) = 0;
    // Opens an existing file; readOnly false also allows writing.
    virtual IDataStream* OpenForRead(const char* name, bool readOnly) = 0;
    virtual bool Remove(const char* name) = 0;
    // Moves from over to, replacing to; both are used as given, not joined
    // to the folder.
    virtual bool Move(const char* from, const char* to) = 0;
    // Creates the sub-folder; a new folder object for it, or null.
    virtual IFileSystem* MakeDirectory(const char* name) = 0;
    // A new folder object for an existing sub-folder, or null.
    virtual IFileSystem* OpenDirectory(const char* name, int ignored) = 0;
    // Removes the sub-folder with everything in it.
    virtual bool RemoveTree(const char* name) = 0;
    // The same as Move.
    virtual bool Rename(const char* from, const char* to) = 0;
    // The folder path, or null for a folder object that has none.
    virtual const char* GetPath() = 0;
    // Replaces entries with the folder's entries other than "." and ".."; on
    // failure returns false and leaves entries as they were.
    virtual bool List(std::vector<FileSystemEntry>& entries) = 0;
    // Destroys the folder object; streams it opened stay open.
    virtual void Release() = 0;
    // Destroys the object's contents; frees it when bit 0 of flags is set.
    virtual IFileSystem* Destroy(int flags) = 0;

protected:
    ~IFileSystem() {}
};

}  // namespace Tavora

#endif
