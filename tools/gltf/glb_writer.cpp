/*
 * Turns a list of vertex position frames into a tinygltf model and hands it to Gltf::WriteGlbFile.
 * WriteGlb adds the mesh, then the node, then the animation; these refer to each other by the
 * fixed index 0, so the model must start without meshes or nodes. Playback changes nothing but the
 * morph weights. The size estimate works from counts alone, so a caller can refuse a long
 * performance before it has any frames.
 */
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

// The estimate of GlbBytes: bytes of each part of the file.
constexpr std::uint64_t kVec3Bytes = 12;
constexpr std::uint64_t kTriangleIndexBytes = 12;  // three 32-bit indices
constexpr std::uint64_t kKeyBytes = 4;             // a key time or a weight
constexpr std::uint64_t kJsonBytesPerTarget = 120;  // of every primitive

// glTF is y-up; the head is z-up, in centimetres: the node turns and scales it.
const std::vector<double> kZUpToYUp = {-0.5, -0.5, -0.5, 0.5};  // z-up, face along +x  ->  y-up, face along +z
const std::vector<double> kCentimetresToMetres = {0.01, 0.01, 0.01};

// glTF requires min and max on POSITION accessors, so bounds is true for positions and
// displacements and false for normals.
int AddVec3s(tinygltf::Model& model, const std::vector<V3>& values, bool bounds) {
    return Gltf::AddVec3s(model, values, bounds, TINYGLTF_TARGET_ARRAY_BUFFER);
}

// One morph target per frame: its displacement from the first.
std::vector<int> AddFrameTargets(tinygltf::Model& model, const std::vector<std::vector<V3>>& frames) {
    // Needs at least one frame, and no later frame may have fewer vertices than this one: the loop
    // below indexes them by its count.
    const std::vector<V3>& base = frames[0];
    std::vector<int> targets;
    std::vector<V3> delta(base.size());
    for (const std::vector<V3>& frame : frames) {
        for (std::size_t v = 0; v < base.size(); ++v) delta[v] = frame[v] - base[v];
        // The values are copied into the model's buffer, so delta is reused for the next frame. A
        // vertex at (1, 2, 3) in frame 0 and (1, 2, 5) in frame 4 gives (0, 0, 2) in target 4;
        // target 0 is all zeros.
        targets.push_back(AddVec3s(model, delta, true));
    }
    return targets;
}

// The first frame as the mesh, one primitive per material (points without
// a topology), every primitive with all the frame targets.
void AddFrameMesh(tinygltf::Model& model, const std::vector<std::vector<V3>>& frames, const Topology* topology) {
    const std::vector<V3>& base = frames[0];
    const int positions = AddVec3s(model, base, true);
    const std::vector<int> targets = AddFrameTargets(model, frames);
    tinygltf::Mesh mesh;
    mesh.name = "head";
    // All primitives share one position accessor and the same target accessors, so the geometry is
    // stored once and only the indices and material differ.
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
            addPrimitive(Gltf::AddTriangleIndices(model, group), TINYGLTF_MODE_TRIANGLES, group.material);
            // The targets move positions only, so these normals of frame 0 stay in use for the
            // whole animation.
            mesh.primitives.back().attributes["NORMAL"] = normals;
        }
    } else {
        // An index of -1 means none to tinygltf: the points are drawn in vertex order, without a
        // material.
        addPrimitive(-1, TINYGLTF_MODE_POINTS, -1);
    }
    // The weights at rest, for a viewer that does not play the animation: it shows frame 0.
    mesh.weights.assign(frames.size(), 0.0);
    mesh.weights[0] = 1.0;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < frames.size(); ++i) names.push_back("frame " + std::to_string(i));
    Gltf::SetTargetNames(mesh, names);
    model.meshes.push_back(mesh);
}

// The node takes a point 10 cm up, (0, 0, 10), to (0, 0.1, 0) in metres.
void AddHeadNode(tinygltf::Model& model) {
    tinygltf::Node node;
    node.name = "head";
    node.mesh = 0;
    node.rotation = kZUpToYUp;
    node.scale = kCentimetresToMetres;
    model.nodes.push_back(node);
    Gltf::AddScene(model, {0});
}

// Weights: at frame i's time, target i has weight 1 and all others 0.
void AddStepAnimation(tinygltf::Model& model, std::size_t n, float fps) {
    // One row of n weights per key: three frames give 1 0 0, 0 1 0, 0 0 1. At 25 fps the key of
    // frame 2 is at 0.08 s.
    std::vector<float> times(n), weights(n * n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        times[i] = static_cast<float>(i) / fps;
        weights[i * n + i] = 1.0f;
    }
    const int timeView = AddView(model, times.data(), times.size() * 4, 0);
    // glTF requires bounds on key times; they ascend from 0, so the last one is the maximum.
    const int input = AddAccessor(model, timeView, TINYGLTF_COMPONENT_TYPE_FLOAT, n, TINYGLTF_TYPE_SCALAR, {0.0},
                                  {static_cast<double>(times.back())});
    const int weightView = AddView(model, weights.data(), weights.size() * 4, 0);
    const int output = AddAccessor(model, weightView, TINYGLTF_COMPONENT_TYPE_FLOAT, n * n, TINYGLTF_TYPE_SCALAR);
    tinygltf::Animation animation;
    animation.name = "performance";
    tinygltf::AnimationSampler sampler;
    sampler.input = input;
    sampler.output = output;
    // STEP holds a row until the next key; linear interpolation would blend neighbouring frames.
    sampler.interpolation = "STEP";
    animation.samplers.push_back(sampler);
    tinygltf::AnimationChannel channel;
    channel.sampler = 0;
    channel.target_node = 0;
    channel.target_path = "weights";
    animation.channels.push_back(channel);
    model.animations.push_back(animation);
}

}  // namespace

// For 100 frames of 10,000 vertices without a topology: 12,120,000 bytes of positions, 40,400 of
// keys and weights and 12,000 of JSON, 12,172,400 in all.
std::uint64_t GlbBytes(std::uint64_t frames, std::uint64_t vertices, const Topology* topology) {
    const std::uint64_t vec3s = kVec3Bytes * vertices;
    std::uint64_t bytes = vec3s * (1 + frames);  // base positions and one target per frame
    if (topology != nullptr) bytes += vec3s + kTriangleIndexBytes * topology->triangles.size();  // normals, indices
    bytes += kKeyBytes * frames + kKeyBytes * frames * frames;                                 // key times and weights
    // Each primitive lists every target in the JSON, so the pairs that get their own primitive are
    // counted. GroupTriangles merges surface indices outside the table, so this count can be above
    // the real one but not below it.
    std::set<std::pair<Material, std::uint16_t>> primitives;
    if (topology != nullptr)
        for (const Triangle& t : topology->triangles) primitives.insert({t.material, t.surface});
    bytes += kJsonBytesPerTarget * frames * std::max<std::uint64_t>(1, primitives.size());  // JSON
    return bytes;
}

void CheckGlbSize(const std::string& path, std::uint64_t frames, std::uint64_t vertices, const Topology* topology,
                  std::uint64_t limit) {
    const std::uint64_t bytes = GlbBytes(frames, vertices, topology);
    if (bytes <= limit) return;
    // Rounds up, so that one byte over 512 MiB reads as 513 MiB and not as the limit itself.
    const auto mib = [](std::uint64_t b) { return std::to_string((b + (1u << 20) - 1) >> 20) + " MiB"; };
    throw FileError(path, "the animation would take " + mib(bytes) + " (" + std::to_string(frames) + " frames of " +
                              std::to_string(vertices) + " vertices), more than the " + mib(limit) +
                              " a .glb may take: use a lower --fps, a shorter sequence or a folder of PNG frames");
}

void WriteGlb(const std::string& path, const std::vector<std::vector<V3>>& frames, const Topology* topology, float fps) {
    // Checked first, because the steps below read the first frame and the last key time.
    if (frames.empty()) throw FileError(path, "no frames to write");
    tinygltf::Model model = Gltf::NewModel();
    AddFrameMesh(model, frames, topology);
    AddHeadNode(model);
    AddStepAnimation(model, frames.size(), fps);
    Gltf::WriteGlbFile(model, path);
}

}  // namespace Tavora::Tool
