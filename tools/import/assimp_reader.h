// Reads any mesh file Assimp reads (glTF/GLB, FBX, OBJ, Collada, IQM and
// the rest) into a SourceMesh. The library runs in a child process under
// memory and time limits (common/child_process.h) and opens only files in
// the mesh's folder (import/confined_io.h); the tool takes back a checked
// copy of what it read (import/source_mesh_wire.h).
#pragma once

#include <string>

#include "import/source_mesh.h"

namespace Tavora::Tool::Import {

// Throws a ToolError naming path when Assimp cannot read the file, when it
// holds no triangles or when a position is not a finite number, when an
// IQM file's tables do not fit in it (checked before the library reads
// it), and when the reader crashes, runs out of memory or takes too long.
SourceMesh ReadSourceMesh(const std::string& path, const Orientation& orientation);

}  // namespace Tavora::Tool::Import
