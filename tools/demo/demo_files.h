// Writes the demo head's files into a folder: the model image with its
// faces file, the expression library and the sequence.
#pragma once

#include <string>

namespace Tavora::Tool {

struct DemoPaths {
    std::string model, faces, tree, sequence;
};

DemoPaths DemoPathsIn(const std::string& folder);
// Creates the folder when needed; throws a ToolError naming what failed.
DemoPaths WriteDemoFiles(const std::string& folder);
// The same without the sequence: the head's model, faces and library.
DemoPaths WriteDemoHeadFiles(const std::string& folder);
// The demo head's expression library alone.
void WriteDemoTree(const std::string& path);

}  // namespace Tavora::Tool
