/*
 * Builds the demo head, its expression library and its sequence in memory and writes them as four
 * files in one folder. WriteDemoFiles goes through WriteDemoHeadFiles, which creates the folder
 * and calls WriteDemoTree, and adds the sequence last; a failure throws and leaves the files
 * already written in place.
 */
#include "demo/demo_files.h"

#include <filesystem>
#include <system_error>

#include "common/faces_file.h"
#include "common/file_bytes.h"
#include "common/tool_error.h"
#include "demo/demo_head.h"
#include "demo/demo_library.h"
#include "demo/demo_sequence.h"
#include "tavora/tree.h"

namespace Tavora::Tool {

// Only joins names to the folder; nothing on disk is touched.
DemoPaths DemoPathsIn(const std::string& folder) {
    const std::filesystem::path dir(folder);
    return {(dir / "demo-head.model").string(), (dir / "demo-head.faces").string(), (dir / "demo.tree").string(),
            (dir / "demo.sequence").string()};
}

DemoPaths WriteDemoHeadFiles(const std::string& folder) {
    std::error_code error;
    // With an error_code the call reports failure without throwing, and a folder that already
    // exists is not an error.
    std::filesystem::create_directories(folder, error);
    if (error) throw FileError(folder, "cannot create the folder: " + error.message());
    const DemoPaths paths = DemoPathsIn(folder);

    const DemoHead head = BuildDemoHead();
    WriteFileBytes(paths.model, Authoring::EncodeModel(head.model));
    WriteFileBytes(paths.faces, EncodeFaces(head.topology));

    WriteDemoTree(paths.tree);
    return paths;
}

void WriteDemoTree(const std::string& path) {
    IMMTree* tree = IMMTree::Create();
    if (tree == nullptr) throw ToolError("out of memory");
    const bool built = BuildDemoLibrary(*tree);
    // Saved only if the build succeeded. Both results are kept so that the tree is released before
    // either throw.
    const int written = built ? tree->SaveToFile(path.c_str(), nullptr, nullptr, nullptr, nullptr) : 0;
    tree->Release();
    if (!built) throw ToolError("the engine refused an item of the demo library");
    if (written == 0) throw FileError(path, "cannot write the tree file");
}

DemoPaths WriteDemoFiles(const std::string& folder) {
    const DemoPaths paths = WriteDemoHeadFiles(folder);
    WriteFileBytes(paths.sequence, Authoring::EncodeSequence(BuildDemoSequence()));
    return paths;
}

}  // namespace Tavora::Tool
