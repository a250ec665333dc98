// Helpers for building a tinygltf model in memory: every array goes into
// the model's one buffer as its own view, and accessors over those views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include "common/mesh.h"
#include "common/vec.h"

namespace Tavora::Tool::Gltf {

// An empty glTF 2.0 model of the tool, with its one buffer.
tinygltf::Model NewModel();
// Appends data to buffer 0 (4-byte aligned) as a new view; returns its index.
int AddView(tinygltf::Model& model, const void* data, std::size_t bytes, int target);
// The same with bytes zeros that the caller then fills in place through
// ViewBytes (before the buffer grows again): an array too large to build
// beside the buffer is written straight into it.
int AddBlankView(tinygltf::Model& model, std::size_t bytes, int target);
unsigned char* ViewBytes(tinygltf::Model& model, int view);
int AddAccessor(tinygltf::Model& model, int view, int componentType, std::size_t count, int type,
                std::vector<double> minValues = {}, std::vector<double> maxValues = {});
// Component-wise bounds of values (empty for no values).
void Bounds(const std::vector<V3>& values, std::vector<double>& lo, std::vector<double>& hi);
// A float VEC3 accessor over values, with bounds when asked.
int AddVec3s(tinygltf::Model& model, const std::vector<V3>& values, bool bounds, int target);
// A view of the indices, 16-bit when every index of vertexCount vertices
// fits in 16 bits, else 32-bit; returns the view and the component type.
struct IndexView {
    int view, componentType;
};
IndexView AddIndexView(tinygltf::Model& model, const std::vector<std::uint32_t>& indices, std::size_t vertexCount,
                       int target);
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
// Scene 0, the default, of those root nodes.
void AddScene(tinygltf::Model& model, std::vector<int> nodes);
// A 32-bit SCALAR accessor of the group's triangle corners.
int AddTriangleIndices(tinygltf::Model& model, const TriangleGroup& group);
// Names the mesh's morph targets in mesh.extras.targetNames, where viewers
// look for them.
void SetTargetNames(tinygltf::Mesh& mesh, const std::vector<std::string>& names);
// Views of buffer 0 whose bytes the model does not hold: each view's
// source writes them when the file is written, after the buffer's own bytes,
// so that a long animation's arrays go from where they are kept straight
// into the file. They lie past the buffer's end, in the order they were
// added, each 4-byte aligned as AddView places them; the buffer must not
// grow after the first is added.
using ByteSink = std::function<void(const void* data, std::size_t bytes)>;
using ViewSource = std::function<void(const ByteSink& write)>;
class StreamedViews {
public:
    explicit StreamedViews(tinygltf::Model& model) : model_(model) {}
    // A view of bytes bytes; returns its index.
    int Add(std::size_t bytes, int target, ViewSource source);
    // The length of buffer 0 with these views.
    std::size_t BufferBytes() const;
    // Every view's bytes, with the zeros that align them, after the
    // buffer's. Throws a ToolError naming path when a source writes other
    // than its view's length, or when the buffer grew past the first view.
    void Write(const ByteSink& write, const std::string& path) const;
    // Brings their bytes into the buffer, for a writer that needs all of
    // it in memory (the compression); leaves no streamed view.
    void Materialize(const std::string& path);

private:
    struct View {
        int index;
        ViewSource source;
    };
    tinygltf::Model& model_;
    std::vector<View> views_;
    std::size_t end_ = 0;  // the buffer's length with the views so far
};

// Writes the model as a .glb, buffer 0 followed by the streamed views' bytes
// when there are some; throws a ToolError naming path.
void WriteGlbFile(tinygltf::Model& model, const std::string& path, const StreamedViews* streamed = nullptr);

}  // namespace Tavora::Tool::Gltf
