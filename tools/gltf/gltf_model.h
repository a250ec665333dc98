// Helpers for building a tinygltf model in memory: every array goes into
// the model's one buffer as its own view, and accessors over those views.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include "common/mesh.h"
#include "common/vec.h"

namespace Tavora::Tool::Gltf {

// Appends data to buffer 0 (4-byte aligned) as a new view; returns its index.
int AddView(tinygltf::Model& model, const void* data, std::size_t bytes, int target);
int AddAccessor(tinygltf::Model& model, int view, int componentType, std::size_t count, int type,
                std::vector<double> minValues = {}, std::vector<double> maxValues = {});
// Component-wise bounds of values (empty for no values).
void Bounds(const std::vector<V3>& values, std::vector<double>& lo, std::vector<double>& hi);
// A float VEC3 accessor over values, with bounds when asked.
int AddVec3s(tinygltf::Model& model, const std::vector<V3>& values, bool bounds, int target);
// A float SCALAR accessor with its bounds (animation inputs need them).
int AddScalars(tinygltf::Model& model, const std::vector<float>& values, bool bounds);
// A material of that name and colour: not metallic, double-sided.
int AddMaterial(tinygltf::Model& model, const std::string& name, Rgb colour);
// The triangles grouped by what they are drawn with (the material, then
// the surface), in that order, each group with its glTF material added.
struct TriangleGroup {
    int material;
    std::vector<const Triangle*> triangles;
};
std::vector<TriangleGroup> GroupTriangles(tinygltf::Model& model, const Topology& topology);
// Names the mesh's morph targets in mesh.extras.targetNames, where viewers
// look for them.
void SetTargetNames(tinygltf::Mesh& mesh, const std::vector<std::string>& names);
// Writes the model as a .glb; throws a ToolError naming path.
void WriteGlbFile(tinygltf::Model& model, const std::string& path);

}  // namespace Tavora::Tool::Gltf
