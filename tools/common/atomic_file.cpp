#include "common/atomic_file.h"

#include <filesystem>
#include <system_error>

#include "common/file_bytes.h"
#include "common/tool_error.h"

namespace Tavora::Tool {

StagedPath::StagedPath(std::string path) : path_(std::move(path)) {
    const std::filesystem::path p(path_);
    temporary_ = (p.parent_path() / (p.stem().string() + ".partial" + p.extension().string())).string();
    std::error_code error;
    std::filesystem::remove_all(temporary_, error);
}

StagedPath::~StagedPath() {
    if (committed_) return;
    std::error_code error;
    std::filesystem::remove_all(temporary_, error);
}

void StagedPath::Commit() {
    std::error_code error;
    // A folder cannot be renamed over a non-empty one.
    if (std::filesystem::is_directory(temporary_, error)) std::filesystem::remove_all(path_, error);
    std::filesystem::rename(temporary_, path_, error);
    if (error) throw FileError(path_, "cannot move into place: " + error.message());
    committed_ = true;
}

void WriteFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes) {
    StagedPath staged(path);
    WriteFileBytes(staged.Temporary(), bytes);
    staged.Commit();
}

}  // namespace Tavora::Tool
