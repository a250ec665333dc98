// Gives a mesh read from an IQM file the skeleton Assimp leaves out.
#pragma once

#include <string>

#include "import/source_mesh.h"

namespace Tavora::Tool::Import {

// When path is an IQM file with joints and mesh has no skeleton, attaches
// the file's joints and weights, provided that the mesh's vertices are the
// file's, in its order (Assimp turns the file's z-up axes to y-up; both
// are tried). Returns a sentence for the report, or "" when nothing was
// attached. Throws a ToolError for a malformed file.
std::string AttachIqmSkeleton(SourceMesh& mesh, const std::string& path, const Orientation& orientation);

}  // namespace Tavora::Tool::Import
