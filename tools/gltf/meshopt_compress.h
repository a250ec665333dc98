// meshoptimizer compression of a glTF model in memory: vertex attributes
// quantized (KHR_mesh_quantization) and every buffer view encoded
// (EXT_meshopt_compression), which three.js and Blender decode.
#pragma once

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

namespace Tavora::Tool {

void CompressModel(tinygltf::Model& model);

}  // namespace Tavora::Tool
