// Files that appear complete or not at all: written under a temporary name
// beside their place and moved there once whole.
#pragma once

#include <string>
#include <vector>

namespace Tavora::Tool {

// A temporary name beside path for a writer to fill; Commit moves it into
// place. Without Commit, the destructor removes whatever was written.
class StagedPath {
public:
    explicit StagedPath(std::string path);
    ~StagedPath();
    StagedPath(const StagedPath&) = delete;
    StagedPath& operator=(const StagedPath&) = delete;

    // The temporary name: path with ".partial" before its extension, so
    // that programs choosing a format by extension still recognise it.
    const std::string& Temporary() const { return temporary_; }
    const std::string& Final() const { return path_; }
    // Moves the temporary file or folder into place, replacing what was
    // there. Throws a ToolError naming the path.
    void Commit();

private:
    std::string path_, temporary_;
    bool committed_ = false;
};

// Writes bytes to path through a StagedPath. Throws a ToolError naming it.
void WriteFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace Tavora::Tool
