// Triangles and surface materials of a head. A model image holds vertices
// only; the triangles travel beside it in a faces file (faces_file.h) so
// that any tool can draw the mesh the generator built.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/vec.h"

namespace Tavora::Tool {

// Surface kinds, each drawn with its own colour.
enum class Material : std::uint8_t { Skin, Lips, Brow, Hair, EyeWhite, Iris, Pupil, MouthInside, Teeth, Tongue, Count };

// A colour as the pictures show it: sRGB-encoded components in [0, 1].
struct Rgb {
    float r, g, b;
};

// The sRGB transfer function each way: glTF's colour factors (and other
// physically based materials') are linear, the pictures' colours are not.
Rgb LinearFromSrgb(Rgb c);
Rgb SrgbFromLinear(Rgb c);

Rgb MaterialColour(Material material);
const char* MaterialName(Material material);

// A colour of the mesh's own (an imported file's material): its colour in
// [0, 1] and its name.
struct Surface {
    Rgb colour{0.8f, 0.8f, 0.8f};
    std::string name;
};

// material says how a triangle is shaded (skin blends, eyes shine); surface
// picks its colour among the topology's surfaces, and a triangle of none
// (kNoSurface) is drawn in its material's fixed colour.
inline constexpr std::uint16_t kNoSurface = 0xffff;
struct Triangle {
    std::array<std::uint32_t, 3> v;
    Material material = Material::Skin;
    std::uint16_t surface = kNoSurface;
};

struct Topology {
    std::uint32_t vertexCount = 0;
    std::vector<Triangle> triangles;
    std::vector<Surface> surfaces;  // empty: every material in its own fixed colour
};

// The colour a triangle is drawn in, and the name of what it is drawn with.
Rgb TriangleColour(const Topology& topology, const Triangle& triangle);
std::string TriangleSurfaceName(const Topology& topology, const Triangle& triangle);

// Area-weighted vertex normals; vertices of no triangle get (0, 0, 1).
std::vector<V3> VertexNormals(const std::vector<V3>& positions, const Topology& topology);

}  // namespace Tavora::Tool
