// The one way the tool puts a file or a folder in place. Whatever a command
// writes appears complete or not at all, and nothing it writes goes
// through a link planted at the name: the bytes go into a temporary that
// was created exclusively beside the destination (a name nobody else has,
// refusing an existing file or link), and a rename puts the temporary in
// place, replacing a link instead of following it.
//
// Temporaries carry ".partial" in their names, so a leftover is easy to
// tell (none is left but after a crash).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace Tavora::Tool {

// Writes the bytes to path through an exclusive temporary in path's folder
// and renames it into place. Throws a ToolError naming path: "cannot
// create" when the folder does not take a new file, "write failed" when
// the bytes do not all reach it, "cannot move into place" when the rename
// fails (path is a folder, say).
void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
void WriteFileBytes(const std::string& path, const void* data, std::size_t size);

// A folder of the process's own, made by mkdtemp (no other user can have
// put a file or a link into it), removed with its contents at the end.
// In parent, or in the system's temporary folder.
class PrivateFolder {
public:
    explicit PrivateFolder(const std::filesystem::path& parent = {}, const std::string& prefix = "tavora");
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // False when the folder could not be made (parent missing or read-only).
    bool Ok() const { return !path_.empty(); }
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A file or folder that a writer other than WriteFileBytes fills (an
// external program, a folder of frames): it is made under Temporary(),
// which has path's own name inside a private folder beside path (so
// programs that choose a format by the extension still recognise it), and
// Commit moves it into place, replacing what was there. Without Commit the
// destructor removes whatever was written. Throws a ToolError naming path
// when its folder does not take the private folder.
class StagedPath {
public:
    explicit StagedPath(std::string path);
    ~StagedPath();
    StagedPath(const StagedPath&) = delete;
    StagedPath& operator=(const StagedPath&) = delete;

    const std::string& Temporary() const { return temporary_; }
    const std::string& Final() const { return path_; }
    // Moves the temporary file or folder into place. Throws a ToolError
    // naming the path.
    void Commit();

private:
    std::string path_, temporary_;
    PrivateFolder folder_;
};

// Throws a ToolError naming folder unless a new file can be created in it
// (found out before long work starts). Leaves nothing behind.
void CheckFolderTakesFiles(const std::string& folder);

}  // namespace Tavora::Tool
