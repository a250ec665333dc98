// Triangles and surface materials of a head. A model image holds vertices
// only; the triangles travel beside it in a faces file (faces_file.h) so
// that any tool can draw the mesh the generator built.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vec.h"

namespace Tavora::Tool {

// Surface kinds, each drawn with its own colour.
enum class Material : std::uint8_t { Skin, Lips, Brow, Hair, EyeWhite, Iris, Pupil, MouthInside, Teeth, Tongue, Count };

struct Rgb {
    float r, g, b;
};

Rgb MaterialColour(Material material);
const char* MaterialName(Material material);

struct Triangle {
    std::array<std::uint32_t, 3> v;
    Material material = Material::Skin;
};

struct Topology {
    std::uint32_t vertexCount = 0;
    std::vector<Triangle> triangles;
};

// Area-weighted vertex normals; vertices of no triangle get (0, 0, 1).
std::vector<V3> VertexNormals(const std::vector<V3>& positions, const Topology& topology);

}  // namespace Tavora::Tool
