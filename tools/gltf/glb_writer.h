// Writes an animation as a glTF 2.0 binary (.glb): the first frame as the
// mesh, every frame as one morph target, and a weight animation with STEP
// interpolation that switches to each frame's target in turn. Any glTF
// viewer plays it; the target names are in mesh.extras.targetNames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/mesh.h"
#include "common/vec.h"

namespace Tavora::Tool {

// The largest .glb the tool bakes: every frame is a morph target and the
// weights grow with the square of the frame count, so a long performance
// belongs in PNG frames, not in one file.
inline constexpr std::uint64_t kMaxGlbBytes = 512ull << 20;

// About the size of the file WriteGlb makes for these counts.
std::uint64_t GlbBytes(std::uint64_t frames, std::uint64_t vertices, const Topology* topology);
// Throws a ToolError naming path and the size when GlbBytes passes the limit.
void CheckGlbSize(const std::string& path, std::uint64_t frames, std::uint64_t vertices, const Topology* topology,
                  std::uint64_t limit = kMaxGlbBytes);

// frames[i] holds the vertex positions of frame i; without a topology the
// vertices are written as points. Throws a ToolError naming path.
void WriteGlb(const std::string& path, const std::vector<std::vector<V3>>& frames, const Topology* topology, float fps);

}  // namespace Tavora::Tool
