// Reads any mesh file Assimp reads (glTF/GLB, FBX, OBJ, Collada, IQM and
// the rest) into a SourceMesh. The only file that includes Assimp.
#pragma once

#include <string>

#include "import/source_mesh.h"

namespace Tavora::Tool::Import {

// Throws a ToolError naming path when Assimp cannot read the file, when it
// holds no triangles or when a position is not a finite number.
SourceMesh ReadSourceMesh(const std::string& path, const Orientation& orientation);

}  // namespace Tavora::Tool::Import
