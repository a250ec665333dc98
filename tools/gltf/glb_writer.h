// Writes an animation as a glTF 2.0 binary (.glb): the first frame as the
// mesh, every frame as one morph target, and a weight animation with STEP
// interpolation that switches to each frame's target in turn. Any glTF
// viewer plays it; the target names are in mesh.extras.targetNames.
#pragma once

#include <string>
#include <vector>

#include "mesh.h"
#include "vec.h"

namespace Tavora::Tool {

// frames[i] holds the vertex positions of frame i; without a topology the
// vertices are written as points. Throws a ToolError naming path.
void WriteGlb(const std::string& path, const std::vector<std::vector<V3>>& frames, const Topology* topology, float fps);

}  // namespace Tavora::Tool
