/*
 * Builds an in-memory glTF model from a mesh and writes it as a .glb: the position and normal
 * accessors come first, then one primitive per triangle group, then the node and scene that show
 * the mesh.
 */
#include "gltf/mesh_glb.h"

#include "common/tool_error.h"
#include "gltf/gltf_model.h"

namespace Tavora::Tool {

void WriteMeshGlb(const std::string& path, const std::vector<V3>& positions, const Topology& topology,
                  const std::vector<double>& toView) {
    if (positions.size() != topology.vertexCount || toView.size() != 16)
        throw FileError(path, "the mesh does not match its triangles");
    tinygltf::Model model = Gltf::NewModel();
    const int position = Gltf::AddVec3s(model, positions, true, TINYGLTF_TARGET_ARRAY_BUFFER);
    const int normal = Gltf::AddVec3s(model, VertexNormals(positions, topology), false, TINYGLTF_TARGET_ARRAY_BUFFER);
    tinygltf::Mesh mesh;
    mesh.name = "mesh";
    for (const Gltf::TriangleGroup& group : Gltf::GroupTriangles(model, topology)) {
        tinygltf::Primitive primitive;
        // The groups differ in indices and material but share both vertex accessors, so vertices
        // are not duplicated per colour.
        primitive.attributes["POSITION"] = position;
        primitive.attributes["NORMAL"] = normal;
        primitive.indices = Gltf::AddTriangleIndices(model, group);
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        primitive.material = group.material;
        mesh.primitives.push_back(primitive);
    }
    model.meshes.push_back(mesh);
    tinygltf::Node node;
    node.name = "mesh";
    // Index 0 holds because the model is new and this mesh is its first.
    node.mesh = 0;
    node.matrix = toView;
    model.nodes.push_back(node);
    Gltf::AddScene(model, {0});
    Gltf::WriteGlbFile(model, path);
}

}  // namespace Tavora::Tool
