#include "gltf/glb_writer.h"

#include <algorithm>
#include <set>
#include <utility>

#include "common/tool_error.h"
#include "gltf/gltf_model.h"

namespace Tavora::Tool {

using Gltf::AddAccessor;
using Gltf::AddView;

namespace {

int AddVec3s(tinygltf::Model& model, const std::vector<V3>& values, bool bounds) {
    return Gltf::AddVec3s(model, values, bounds, TINYGLTF_TARGET_ARRAY_BUFFER);
}

}  // namespace

std::uint64_t GlbBytes(std::uint64_t frames, std::uint64_t vertices, const Topology* topology) {
    const std::uint64_t vec3s = 12 * vertices;
    std::uint64_t bytes = vec3s * (1 + frames);                          // base positions and one target per frame
    if (topology != nullptr) bytes += vec3s + 12ull * topology->triangles.size();  // normals, indices
    bytes += 4 * frames + 4 * frames * frames;                          // key times and weights
    std::set<std::pair<Material, std::uint16_t>> primitives;
    if (topology != nullptr)
        for (const Triangle& t : topology->triangles) primitives.insert({t.material, t.surface});
    bytes += 120 * frames * std::max<std::uint64_t>(1, primitives.size());  // JSON
    return bytes;
}

void CheckGlbSize(const std::string& path, std::uint64_t frames, std::uint64_t vertices, const Topology* topology,
                  std::uint64_t limit) {
    const std::uint64_t bytes = GlbBytes(frames, vertices, topology);
    if (bytes <= limit) return;
    const auto mib = [](std::uint64_t b) { return std::to_string((b + (1u << 20) - 1) >> 20) + " MiB"; };
    throw FileError(path, "the animation would take " + mib(bytes) + " (" + std::to_string(frames) + " frames of " +
                              std::to_string(vertices) + " vertices), more than the " + mib(limit) +
                              " a .glb may take: use a lower --fps, a shorter sequence or a folder of PNG frames");
}

void WriteGlb(const std::string& path, const std::vector<std::vector<V3>>& frames, const Topology* topology, float fps) {
    if (frames.empty()) throw FileError(path, "no frames to write");
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "tavora";
    model.buffers.resize(1);
    // glTF is y-up; the head is z-up: the node turns it.
    const std::vector<V3>& base = frames[0];
    const int positions = AddVec3s(model, base, true);

    std::vector<int> targets;
    std::vector<V3> delta(base.size());
    for (const std::vector<V3>& frame : frames) {
        for (std::size_t v = 0; v < base.size(); ++v) delta[v] = frame[v] - base[v];
        targets.push_back(AddVec3s(model, delta, true));
    }

    tinygltf::Mesh mesh;
    mesh.name = "head";
    auto addPrimitive = [&](int indices, int mode, int material) {
        tinygltf::Primitive primitive;
        primitive.attributes["POSITION"] = positions;
        primitive.indices = indices;
        primitive.mode = mode;
        primitive.material = material;
        for (int target : targets) primitive.targets.push_back({{"POSITION", target}});
        mesh.primitives.push_back(primitive);
    };
    if (topology != nullptr) {
        const int normals = AddVec3s(model, VertexNormals(base, *topology), false);
        for (const Gltf::TriangleGroup& group : Gltf::GroupTriangles(model, *topology)) {
            std::vector<std::uint32_t> indices;
            for (const Triangle* t : group.triangles) indices.insert(indices.end(), t->v.begin(), t->v.end());
            const int materialIndex = group.material;
            const int view = AddView(model, indices.data(), indices.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
            const int accessor = AddAccessor(model, view, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, indices.size(),
                                             TINYGLTF_TYPE_SCALAR);
            addPrimitive(accessor, TINYGLTF_MODE_TRIANGLES, materialIndex);
            mesh.primitives.back().attributes["NORMAL"] = normals;
        }
    } else {
        addPrimitive(-1, TINYGLTF_MODE_POINTS, -1);
    }
    mesh.weights.assign(frames.size(), 0.0);
    mesh.weights[0] = 1.0;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < frames.size(); ++i) names.push_back("frame " + std::to_string(i));
    Gltf::SetTargetNames(mesh, names);
    model.meshes.push_back(mesh);

    tinygltf::Node node;
    node.name = "head";
    node.mesh = 0;
    node.rotation = {-0.5, -0.5, -0.5, 0.5};  // z-up, face along +x  ->  y-up, face along +z
    node.scale = {0.01, 0.01, 0.01};           // centimetres to metres
    model.nodes.push_back(node);
    tinygltf::Scene scene;
    scene.nodes = {0};
    model.scenes.push_back(scene);
    model.defaultScene = 0;

    // Weights: at frame i's time, target i has weight 1 and all others 0.
    const std::size_t n = frames.size();
    std::vector<float> times(n), weights(n * n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        times[i] = static_cast<float>(i) / fps;
        weights[i * n + i] = 1.0f;
    }
    const int timeView = AddView(model, times.data(), times.size() * 4, 0);
    const int input = AddAccessor(model, timeView, TINYGLTF_COMPONENT_TYPE_FLOAT, n, TINYGLTF_TYPE_SCALAR, {0.0},
                                  {static_cast<double>(times.back())});
    const int weightView = AddView(model, weights.data(), weights.size() * 4, 0);
    const int output = AddAccessor(model, weightView, TINYGLTF_COMPONENT_TYPE_FLOAT, n * n, TINYGLTF_TYPE_SCALAR);
    tinygltf::Animation animation;
    animation.name = "performance";
    tinygltf::AnimationSampler sampler;
    sampler.input = input;
    sampler.output = output;
    sampler.interpolation = "STEP";
    animation.samplers.push_back(sampler);
    tinygltf::AnimationChannel channel;
    channel.sampler = 0;
    channel.target_node = 0;
    channel.target_path = "weights";
    animation.channels.push_back(channel);
    model.animations.push_back(animation);

    Gltf::WriteGlbFile(model, path);
}

}  // namespace Tavora::Tool
