#include "gltf/mesh_glb.h"

#include "common/tool_error.h"
#include "gltf/gltf_model.h"

namespace Tavora::Tool {

void WriteMeshGlb(const std::string& path, const std::vector<V3>& positions, const Topology& topology,
                  const std::vector<double>& toView) {
    if (positions.size() != topology.vertexCount || toView.size() != 16)
        throw FileError(path, "the mesh does not match its triangles");
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "tavora";
    model.buffers.resize(1);
    const int position = Gltf::AddVec3s(model, positions, true, TINYGLTF_TARGET_ARRAY_BUFFER);
    const int normal = Gltf::AddVec3s(model, VertexNormals(positions, topology), false, TINYGLTF_TARGET_ARRAY_BUFFER);
    tinygltf::Mesh mesh;
    mesh.name = "mesh";
    for (const Gltf::TriangleGroup& group : Gltf::GroupTriangles(model, topology)) {
        std::vector<std::uint32_t> indices;
        for (const Triangle* t : group.triangles) indices.insert(indices.end(), t->v.begin(), t->v.end());
        const int view = Gltf::AddView(model, indices.data(), indices.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        tinygltf::Primitive primitive;
        primitive.attributes["POSITION"] = position;
        primitive.attributes["NORMAL"] = normal;
        primitive.indices = Gltf::AddAccessor(model, view, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, indices.size(),
                                              TINYGLTF_TYPE_SCALAR);
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        primitive.material = group.material;
        mesh.primitives.push_back(primitive);
    }
    model.meshes.push_back(mesh);
    tinygltf::Node node;
    node.name = "mesh";
    node.mesh = 0;
    node.matrix = toView;
    model.nodes.push_back(node);
    tinygltf::Scene scene;
    scene.nodes = {0};
    model.scenes.push_back(scene);
    model.defaultScene = 0;
    Gltf::WriteGlbFile(model, path);
}

}  // namespace Tavora::Tool
