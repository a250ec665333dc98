// A still mesh as a glTF 2.0 binary: one node whose matrix places the
// positions (kept as given) in view, one primitive per colour, normals, no
// animation. The landmark page shows a user's mesh through it.
#pragma once

#include <string>
#include <vector>

#include "common/mesh.h"
#include "common/vec.h"

namespace Tavora::Tool {

// toView: the node's matrix, column-major as glTF stores it; a rotation
// times a uniform scale, plus a translation. Throws a ToolError naming path.
void WriteMeshGlb(const std::string& path, const std::vector<V3>& positions, const Topology& topology,
                  const std::vector<double>& toView);

}  // namespace Tavora::Tool
