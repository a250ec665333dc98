// The faces file: the triangles of a model image, kept beside it because
// the image format has vertices only. Layout (little-endian): "TVFC",
// u32 version 1, u32 vertex count, u32 triangle count, then per triangle
// three u32 vertex indices and one u8 material.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh.h"

namespace Tavora::Tool {

inline constexpr std::uint32_t kFacesMagic = 0x43465654u;  // "TVFC"

std::vector<unsigned char> EncodeFaces(const Topology& topology);
// Throws a ToolError naming path for anything but a well-formed file whose
// indices lie below its vertex count.
Topology DecodeFaces(const std::vector<unsigned char>& bytes, const std::string& path);

// Where the faces of a model file are looked for: "head.model" gives
// "head.faces".
std::string FacesPathFor(const std::string& modelPath);

}  // namespace Tavora::Tool
