// meshoptimizer compression of a glTF model in memory: vertex attributes
// quantized (KHR_mesh_quantization) and every buffer view encoded
// (EXT_meshopt_compression), which three.js and Blender decode.
#pragma once

#include <string>
#include <vector>

#include "gltf/gltf_model.h"

namespace Tavora::Tool {

struct CompressionRules {
    int exponentialBits = 16;     // mantissa bits the exponential filter keeps: 1 part in 65536
    int vertexCodecVersion = 0;   // meshoptimizer's vertex codec (version 0 is what decoders read)
    int indexCodecVersion = 1;    // meshoptimizer's index codec
};

// The model (all its data in buffer 0) as a .glb file's bytes, compressed:
// normals as octahedral bytes and skin weights as normalised bytes,
// positions and morph displacements through the exponential filter, and
// every vertex, index and animation view encoded. path names the file in
// errors.
std::vector<unsigned char> CompressGltf(tinygltf::Model model, const std::string& path,
                                        const CompressionRules& rules = {});

}  // namespace Tavora::Tool
