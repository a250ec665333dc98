// meshoptimizer compression of a glTF model in memory: vertex attributes
// quantized (KHR_mesh_quantization) and every buffer view encoded
// (EXT_meshopt_compression), which three.js and Blender decode.
#pragma once

#include <string>
#include <vector>

namespace Tavora::Tool {

// A .glb file's bytes, compressed: normals as octahedral bytes and skin
// weights as normalised bytes, positions and morph displacements through
// the exponential filter (16 mantissa bits), and every vertex, index and
// animation view encoded. path names the file in errors.
std::vector<unsigned char> CompressGlb(const std::vector<unsigned char>& glb, const std::string& path);

}  // namespace Tavora::Tool
