// The faces file: the triangles of a model image, kept beside it because
// the image format has vertices only. Layout (little-endian):
//   version 1: "TVFC", u32 1, u32 vertex count, u32 triangle count, then
//     per triangle three u32 vertex indices and one u8 material;
//   version 2 (a mesh with colours of its own): "TVFC", u32 2, u32 vertex
//     count, u32 triangle count, u32 surface count (1 to 65535), per
//     surface u8 red, green, blue and a u8 length with that many bytes of
//     name (UTF-8, no control characters), then per triangle three u32
//     vertex indices, one u8 material and a u16 surface.
// A topology without surfaces is written as version 1, so that the files
// of the fixed colours stay as they were; both versions are read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/mesh.h"

namespace Tavora::Tool {

inline constexpr std::uint32_t kFacesMagic = 0x43465654u;  // "TVFC"
inline constexpr std::size_t kMaxSurfaces = kNoSurface, kMaxSurfaceName = 255;

// Throws a ToolError for a topology no file can hold: more surfaces or a
// longer name than the format allows, a name SurfaceNameOk refuses, a
// triangle naming a surface that is not there (or none, beside surfaces).
std::vector<unsigned char> EncodeFaces(const Topology& topology);
// Throws a ToolError naming path for anything but a well-formed file whose
// indices lie below its vertex and surface counts.
Topology DecodeFaces(const std::vector<unsigned char>& bytes, const std::string& path);

// Whether a name can be stored: at most kMaxSurfaceName bytes of
// well-formed UTF-8 without control characters.
bool SurfaceNameOk(std::string_view name);

// Whether the first word is the faces file's.
bool IsFacesFile(const std::vector<unsigned char>& bytes);

// Where the faces of a model file are looked for: "head.model" gives
// "head.faces".
std::string FacesPathFor(const std::string& modelPath);

}  // namespace Tavora::Tool
