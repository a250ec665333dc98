// A mesh as the importer sees it once read: positions in the head's frame
// (centimetres; x out of the face, y to the head's left, z up), triangles
// with their material, the parts (separate meshes) the file had, and the
// skeleton with the skin weights where the file has them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/mesh.h"
#include "common/vec.h"

namespace Tavora::Tool::Import {

struct SourceMaterial {
    std::string name;
    Rgb colour{0.8f, 0.8f, 0.8f};
    // Whether colour is the file's own: false for a texture's multiplier and
    // for a material the reader made up for a file without one.
    bool ownColour = false;
};

struct SourceBone {
    std::string name;
    int parent = -1;  // index into bones, parents first
    V3 pivot;         // bind-pose position in the head's frame
};

struct SourceMesh {
    std::vector<V3> positions;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::vector<int> triangleMaterial;  // per triangle, into materials
    std::vector<SourceMaterial> materials;
    std::vector<int> vertexPart;  // per vertex, into partNames
    std::vector<std::string> partNames;
    std::vector<SourceBone> bones;
    std::vector<std::vector<std::pair<int, float>>> weights;  // per vertex: bone, weight
};

// How the file's axes and units map to the head's frame.
struct Orientation {
    V3 up{0, 1, 0};
    V3 forward{0, 0, 1};
    float scale = 1;  // file units to centimetres
};

// "+Y", "-z" and the like; throws a ToolError naming the option otherwise.
V3 ParseAxis(const std::string& text, const std::string& option);
// Throws when up and forward are not at right angles.
Orientation MakeOrientation(V3 up, V3 forward, float scale);
V3 ToHeadFrame(const Orientation& o, V3 p);
// The inverse: a point of the head's frame in the file's own coordinates.
V3 FromHeadFrame(const Orientation& o, V3 h);
// "+X", "-Z": the text ParseAxis reads for a unit axis.
std::string AxisName(V3 axis);

}  // namespace Tavora::Tool::Import
