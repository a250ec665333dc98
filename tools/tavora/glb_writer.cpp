/*
 * Builds a binary glTF 2.0 file in which every animation frame is a morph target of one mesh,
 * switched on by a track of weights. AddView puts bytes into the single buffer, AddAccessor
 * describes them, and the indices they return tie mesh, node and animation together. GlbBytes
 * estimates the size from counts alone, so CheckGlbSize can refuse a run before frames exist;
 * WriteGlb does not call it.
 */
#include "glb_writer.h"

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string_view>

#include "file_bytes.h"
#include "tool_error.h"

namespace Tavora::Tool {

namespace {

// Appends data to the one buffer as a new view and returns the view index.
int AddView(tinygltf::Model& model, const void* data, std::size_t bytes, int target) {
    // Views start at multiples of 4, as float and 32-bit index data need: after 10 bytes two zeros
    // are added and the next view starts at 12.
    auto& buffer = model.buffers[0].data;
    while (buffer.size() % 4 != 0) buffer.push_back(0);
    // Taken after the padding and before the resize, so it marks where the new data begins. The
    // resize may move the buffer, so data must not point into it.
    const std::size_t offset = buffer.size();
    buffer.resize(offset + bytes);
    std::memcpy(buffer.data() + offset, data, bytes);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = offset;
    view.byteLength = bytes;
    view.target = target;
    model.bufferViews.push_back(view);
    return static_cast<int>(model.bufferViews.size() - 1);
}

// Here count is in elements, not bytes or components: 100 positions count 100, not 300. Bounds
// left empty describe an accessor without them.
int AddAccessor(tinygltf::Model& model, int view, int componentType, std::size_t count, int type,
                std::vector<double> minValues = {}, std::vector<double> maxValues = {}) {
    tinygltf::Accessor accessor;
    accessor.bufferView = view;
    accessor.componentType = componentType;
    accessor.count = count;
    accessor.type = type;
    accessor.minValues = std::move(minValues);
    accessor.maxValues = std::move(maxValues);
    model.accessors.push_back(accessor);
    return static_cast<int>(model.accessors.size() - 1);
}

int AddVec3s(tinygltf::Model& model, const std::vector<V3>& values, bool bounds) {
    std::vector<double> lo, hi;  // glTF wants bounds on positions only
    if (bounds && !values.empty()) {
        // Bounds start from the first value, not from zero; otherwise points lying between 3 and 5
        // would get a lower bound of 0.
        lo = {values[0].x, values[0].y, values[0].z};
        hi = lo;
        for (const V3& v : values) {
            lo = {std::min<double>(lo[0], v.x), std::min<double>(lo[1], v.y), std::min<double>(lo[2], v.z)};
            hi = {std::max<double>(hi[0], v.x), std::max<double>(hi[1], v.y), std::max<double>(hi[2], v.z)};
        }
    }
    // The vectors are copied as they lie in memory and declared as tightly packed float triples,
    // so V3 must stay exactly three floats.
    const int view = AddView(model, values.data(), values.size() * sizeof(V3), TINYGLTF_TARGET_ARRAY_BUFFER);
    return AddAccessor(model, view, TINYGLTF_COMPONENT_TYPE_FLOAT, values.size(), TINYGLTF_TYPE_VEC3, lo, hi);
}

}  // namespace

// An estimate, not an exact size. For 10 frames of 100 vertices without topology: 1200 * 11 =
// 13200 for positions and targets, 40 + 400 for times and weights, 1200 for JSON, 14840 bytes in
// all.
std::uint64_t GlbBytes(std::uint64_t frames, std::uint64_t vertices, const Topology* topology) {
    const std::uint64_t vec3s = 12 * vertices;
    std::uint64_t bytes = vec3s * (1 + frames);                          // base positions and one target per frame
    if (topology != nullptr) bytes += vec3s + 12ull * topology->triangles.size();  // normals, indices
    // The weights grow with the square of the frame count, since each key time stores one weight
    // per frame: 3000 frames need 36,000,000 bytes for them.
    bytes += 4 * frames + 4 * frames * frames;                          // key times and weights
    bytes += 120 * frames * (topology != nullptr ? static_cast<std::uint64_t>(Material::Count) : 1);  // JSON
    return bytes;
}

void CheckGlbSize(const std::string& path, std::uint64_t frames, std::uint64_t vertices, const Topology* topology,
                  std::uint64_t limit) {
    const std::uint64_t bytes = GlbBytes(frames, vertices, topology);
    if (bytes <= limit) return;
    // Rounds up, so a size one byte over a 64 MiB limit is shown as 65 MiB and the message never
    // gives the same figure for both.
    const auto mib = [](std::uint64_t b) { return std::to_string((b + (1u << 20) - 1) >> 20) + " MiB"; };
    throw FileError(path, "the animation would take " + mib(bytes) + " (" + std::to_string(frames) + " frames of " +
                              std::to_string(vertices) + " vertices), more than the " + mib(limit) +
                              " a .glb may take: use a lower --fps, a shorter sequence or a folder of PNG frames");
}

// Every frame needs at least as many positions as frame 0, and the triangle indices must lie below
// that count; neither is checked here. fps must be above zero, as the key times are divided by it.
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
        // Targets hold offsets from frame 0: a vertex at x = 2 there and x = 5 in this frame
        // stores 3, and weight 1 brings it back to 5. The delta vector can be reused because
        // AddView copies it.
        for (std::size_t v = 0; v < base.size(); ++v) delta[v] = frame[v] - base[v];
        targets.push_back(AddVec3s(model, delta, true));
    }

    tinygltf::Mesh mesh;
    mesh.name = "head";
    // Primitives share the same position and target accessors and differ in indices, mode and
    // material; -1 stands for no indices or no material. The targets list must be complete before
    // the first call.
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
        // One primitive is made per material that has triangles, in enum order. A material without
        // triangles gets no entry, so no empty primitive is written.
        std::map<Material, std::vector<std::uint32_t>> byMaterial;
        for (const Triangle& t : topology->triangles)
            byMaterial[t.material].insert(byMaterial[t.material].end(), t.v.begin(), t.v.end());
        for (const auto& [material, indices] : byMaterial) {
            tinygltf::Material m;
            m.name = MaterialName(material);
            const Rgb c = MaterialColour(material);
            m.pbrMetallicRoughness.baseColorFactor = {c.r, c.g, c.b, 1.0};
            m.pbrMetallicRoughness.metallicFactor = 0.0;
            m.pbrMetallicRoughness.roughnessFactor = 0.6;
            m.doubleSided = true;
            model.materials.push_back(m);
            const int view = AddView(model, indices.data(), indices.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
            const int accessor = AddAccessor(model, view, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, indices.size(),
                                             TINYGLTF_TYPE_SCALAR);
            addPrimitive(accessor, TINYGLTF_MODE_TRIANGLES, static_cast<int>(model.materials.size() - 1));
            // Relies on addPrimitive having just appended its primitive at the back.
            mesh.primitives.back().attributes["NORMAL"] = normals;
        }
    } else {
        // Without triangles the vertices are drawn as a point cloud, in stored order.
        addPrimitive(-1, TINYGLTF_MODE_POINTS, -1);
    }
    // The resting weights select target 0, whose offsets are all zero, so a viewer that does not
    // play the animation shows frame 0.
    mesh.weights.assign(frames.size(), 0.0);
    mesh.weights[0] = 1.0;
    tinygltf::Value::Array names;
    for (std::size_t i = 0; i < frames.size(); ++i) names.emplace_back("frame " + std::to_string(i));
    tinygltf::Value::Object extras;
    extras["targetNames"] = tinygltf::Value(names);
    mesh.extras = tinygltf::Value(extras);
    model.meshes.push_back(mesh);

    tinygltf::Node node;
    node.name = "head";
    node.mesh = 0;
    // The quaternion is in x, y, z, w order: a turn of -120 degrees about (1, 1, 1), which also
    // sends y to x.
    node.rotation = {-0.5, -0.5, -0.5, 0.5};  // z-up, face along +x  ->  y-up, face along +z
    node.scale = {0.01, 0.01, 0.01};           // centimetres to metres
    model.nodes.push_back(node);
    tinygltf::Scene scene;
    scene.nodes = {0};
    model.scenes.push_back(scene);
    model.defaultScene = 0;

    // Weights: at frame i's time, target i has weight 1 and all others 0.
    const std::size_t n = frames.size();
    // One row of n weights per key time. Three frames at 25 fps give times 0, 0.04 and 0.08 and
    // weights 1 0 0, 0 1 0, 0 0 1, so frame 1 has its 1 at index 4.
    std::vector<float> times(n), weights(n * n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        times[i] = static_cast<float>(i) / fps;
        weights[i * n + i] = 1.0f;
    }
    // Target 0 leaves the view without a vertex or index buffer role, as animation data has none.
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
    // STEP holds a frame until the next key; linear interpolation would blend two neighbouring
    // frames in between.
    sampler.interpolation = "STEP";
    animation.samplers.push_back(sampler);
    tinygltf::AnimationChannel channel;
    channel.sampler = 0;
    channel.target_node = 0;
    channel.target_path = "weights";
    animation.channels.push_back(channel);
    model.animations.push_back(animation);

    // Written to memory first: the file write is then checked, so a path
    // that cannot be written is an error, never a silent success.
    tinygltf::TinyGLTF writer;
    std::ostringstream bytes;
    if (!writer.WriteGltfSceneToStream(&model, bytes, false, true)) throw FileError(path, "cannot encode the glTF file");
    // Frees the model's buffer, no longer needed once encoded, before the file write. The view
    // taken next points into the stream, which must therefore outlive the write.
    model = tinygltf::Model();
    const std::string_view glb = bytes.view();
    WriteFileBytes(path, glb.data(), glb.size());
}

}  // namespace Tavora::Tool
