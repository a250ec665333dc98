/*
 * Gives triangles their colours and names, converts colours between sRGB and linear, and derives
 * vertex normals from the triangles. For both colour and name, a surface of the topology comes
 * before the fixed table of the triangle's material.
 */
#include "common/mesh.h"

#include <cmath>

namespace Tavora::Tool {

namespace {
// Straight line near black, power curve above it: 0.5 becomes (0.555 / 1.055)^2.4, about 0.214.
// Negative input takes the straight branch, so pow gets no negative base here.
float ToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
// The inverse of ToLinear, taking 0.214 back to about 0.5; neither clamps its result.
float ToSrgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f; }
}  // namespace

Rgb LinearFromSrgb(Rgb c) { return {ToLinear(c.r), ToLinear(c.g), ToLinear(c.b)}; }
Rgb SrgbFromLinear(Rgb c) { return {ToSrgb(c.r), ToSrgb(c.g), ToSrgb(c.b)}; }

Rgb MaterialColour(Material material) {
    switch (material) {
        case Material::Skin: return {0.86f, 0.66f, 0.55f};
        case Material::Lips: return {0.70f, 0.34f, 0.34f};
        case Material::Brow: return {0.28f, 0.19f, 0.13f};
        case Material::Hair: return {0.24f, 0.16f, 0.11f};
        case Material::EyeWhite: return {0.94f, 0.93f, 0.90f};
        case Material::Iris: return {0.22f, 0.45f, 0.55f};
        case Material::Pupil: return {0.03f, 0.03f, 0.04f};
        case Material::MouthInside: return {0.32f, 0.07f, 0.08f};
        case Material::Teeth: return {0.95f, 0.93f, 0.86f};
        case Material::Tongue: return {0.78f, 0.36f, 0.38f};
        case Material::Count: break;
    }
    // Count, or a value outside the enum, shows as full magenta, which no material above uses.
    return {1, 0, 1};
}

const char* MaterialName(Material material) {
    switch (material) {
        case Material::Skin: return "skin";
        case Material::Lips: return "lips";
        case Material::Brow: return "brow";
        case Material::Hair: return "hair";
        case Material::EyeWhite: return "eye white";
        case Material::Iris: return "iris";
        case Material::Pupil: return "pupil";
        case Material::MouthInside: return "mouth";
        case Material::Tongue: return "tongue";
        case Material::Teeth: return "teeth";
        case Material::Count: break;
    }
    return "?";
}

Rgb TriangleColour(const Topology& topology, const Triangle& triangle) {
    // This one comparison also covers kNoSurface: 0xffff stays out of range as long as a topology
    // has at most 65535 surfaces.
    if (triangle.surface < topology.surfaces.size()) return topology.surfaces[triangle.surface].colour;
    return MaterialColour(triangle.material);
}

std::string TriangleSurfaceName(const Topology& topology, const Triangle& triangle) {
    // A surface without a name still supplies the colour in TriangleColour, but here the
    // material's name stands in for it.
    if (triangle.surface < topology.surfaces.size() && !topology.surfaces[triangle.surface].name.empty())
        return topology.surfaces[triangle.surface].name;
    return MaterialName(triangle.material);
}

std::vector<V3> VertexNormals(const std::vector<V3>& positions, const Topology& topology) {
    std::vector<V3> normals(positions.size());
    for (const Triangle& t : topology.triangles) {
        // Left unnormalised on purpose: the cross product is twice the triangle's area long, so
        // larger triangles pull harder. Legs of 3 and 4 at a right angle add a vector of length
        // 12, legs of 1 and 1 only 1. Indices must be below positions.size().
        const V3 n = Cross(positions[t.v[1]] - positions[t.v[0]], positions[t.v[2]] - positions[t.v[0]]);
        for (std::uint32_t v : t.v) normals[v] += n;
    }
    // A sum can also be zero when a vertex's triangles are degenerate or cancel out; it has no
    // direction to normalise.
    for (V3& n : normals) n = Length(n) > 0 ? Normalize(n) : V3{0, 0, 1};
    return normals;
}

}  // namespace Tavora::Tool
