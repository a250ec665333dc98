// A SourceMesh as plain bytes, for the mesh reader's child process to hand
// to the tool: counts, then the arrays, little-endian. The decoder takes
// the bytes as it would a file from a stranger: every count is checked
// against the bytes left before anything is allocated, and every index
// against what it points into.
#pragma once

#include <vector>

#include "import/source_mesh.h"

namespace Tavora::Tool::Import {

std::vector<unsigned char> EncodeSourceMesh(const SourceMesh& mesh);

// Throws a ToolError saying what is wrong ("the mesh reader's answer ...")
// for bytes that are not a whole, consistent mesh with triangles.
SourceMesh DecodeSourceMesh(const std::vector<unsigned char>& bytes);

}  // namespace Tavora::Tool::Import
