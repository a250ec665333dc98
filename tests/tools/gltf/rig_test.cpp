// The glTF rig of the demo: it follows the engine within the error bounds,
// and the file, read back and played as a viewer plays it, gives the same
// vertices as the rig that was measured.
#include <gtest/gtest.h>

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>
#include <cctype>
#include <map>
#include <set>

#include "common/performance.h"
#include "common/session.h"
#include "demo/demo_files.h"
#include "gltf/rig.h"
#include "gltf/rig_player.h"
#include "gltf/demo_rig.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

using Testing::ScratchFolder;

// An accessor's values as floats (normalised integers mapped to [0, 1]),
// sparse substitutions applied.
std::vector<float> Floats(const tinygltf::Model& m, int index) {
    // Works in two passes: the plain values are copied out first, then the sparse entries
    // overwrite single elements, so the sparse pass must come last. The result holds count * n
    // floats, element after element.
    const tinygltf::Accessor& a = m.accessors[index];
    const int n = tinygltf::GetNumComponentsInType(a.type);
    const int size = tinygltf::GetComponentSizeInBytes(a.componentType);
    // The type is a parameter because sparse indices have a component type of their own, apart
    // from the accessor's. Values go through memcpy since a byte pointer into the buffer need not
    // be aligned for the wider type.
    auto read = [&](const unsigned char* p, int type) -> float {
        switch (type) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: { float f; std::memcpy(&f, p, 4); return f; }
            // A normalised byte of 51 gives 0.2 and 255 gives 1; without the flag the number stays
            // whole, as joint indices need.
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return a.normalized ? *p / 255.0f : *p;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: { std::uint16_t s; std::memcpy(&s, p, 2); return s; }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: { std::uint32_t u; std::memcpy(&u, p, 4); return static_cast<float>(u); }
        }
        // ADD_FAILURE marks the test failed and goes on; the ASSERT macros return nothing, so they
        // cannot be used in a function with a result.
        ADD_FAILURE() << "component type " << type;
        return 0;
    };
    // The zeros matter: in glTF an accessor without a buffer view stands for zeros, with the
    // sparse entries laid over them.
    std::vector<float> out(a.count * n, 0.0f);
    if (a.bufferView >= 0) {
        const tinygltf::BufferView& v = m.bufferViews[a.bufferView];
        // A stride of 0 means the elements are packed tightly: three floats then lie 3 * 4 = 12
        // bytes apart. Any other stride allows for interleaved data.
        const int stride = v.byteStride != 0 ? static_cast<int>(v.byteStride) : n * size;
        const unsigned char* base = m.buffers[v.buffer].data.data() + v.byteOffset + a.byteOffset;
        for (std::size_t i = 0; i < a.count; ++i)
            for (int k = 0; k < n; ++k) out[i * n + k] = read(base + i * stride + k * size, a.componentType);
    }
    if (a.sparse.isSparse) {
        const auto& iv = m.bufferViews[a.sparse.indices.bufferView];
        const auto& vv = m.bufferViews[a.sparse.values.bufferView];
        const int isize = tinygltf::GetComponentSizeInBytes(a.sparse.indices.componentType);
        for (int s = 0; s < a.sparse.count; ++s) {
            const auto at = static_cast<std::size_t>(read(m.buffers[iv.buffer].data.data() + iv.byteOffset +
                                                              a.sparse.indices.byteOffset + s * isize,
                                                          a.sparse.indices.componentType));
            // Sparse values are packed without a stride. With three floats per element, component
            // 1 of entry 2 starts at (2 * 3 + 1) * 4 = 28 bytes and goes to out[at * 3 + 1].
            for (int k = 0; k < n; ++k)
                out[at * n + k] = read(m.buffers[vv.buffer].data.data() + vv.byteOffset + a.sparse.values.byteOffset +
                                           (s * n + k) * size,
                                       a.componentType);
        }
    }
    return out;
}

// Column-major 4 x 4 products, as a viewer computes node and skin matrices.
using M4 = std::array<double, 16>;
// Element (row, column) sits at column * 4 + row. Mul(a, b) applies b to a point first and then a,
// so the order of the arguments matters to the callers.
M4 Mul(const M4& a, const M4& b) {
    M4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k) r[c * 4 + row] += a[k * 4 + row] * b[c * 4 + k];
    return r;
}
// The quaternion comes as x, y, z, w, in glTF's order, and must have unit length. For a quarter
// turn about z, z * z = z * w = 0.5, so the first column is (0, 1, 0): x turns into y.
M4 Trs(const std::vector<double>& t, const std::vector<double>& q) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    return {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
            2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
            2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0,
            t[0], t[1], t[2], 1};
}

// Plays key `key` of the file's animation: every vertex of every primitive.
std::vector<std::vector<V3>> PlayFile(const tinygltf::Model& m, std::size_t key) {
    // Each node starts from its own translation and rotation, with the identity where the file
    // leaves one out; the channels then replace what they animate. A node's scale or matrix is not
    // read here.
    std::vector<std::vector<double>> translation(m.nodes.size()), rotation(m.nodes.size());
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        translation[i] = m.nodes[i].translation.empty() ? std::vector<double>{0, 0, 0} : m.nodes[i].translation;
        rotation[i] = m.nodes[i].rotation.empty() ? std::vector<double>{0, 0, 0, 1} : m.nodes[i].rotation;
    }
    std::vector<double> weights = m.meshes[0].weights;
    for (const auto& channel : m.animations[0].channels) {
        const auto& sampler = m.animations[0].samplers[channel.sampler];
        const std::vector<float> out = Floats(m, sampler.output);
        // The width is the number of floats per key: 3 for a translation, 4 for a rotation, one
        // per target for weights. This takes one value per key, without tangents, and `key` must
        // be below `keys`. Values are taken at the key itself, so no interpolation comes in.
        const std::size_t keys = m.accessors[sampler.input].count, width = out.size() / keys;
        std::vector<double> value(out.begin() + key * width, out.begin() + (key + 1) * width);
        if (channel.target_path == "translation") translation[channel.target_node] = value;
        if (channel.target_path == "rotation") rotation[channel.target_node] = value;
        if (channel.target_path == "weights") weights = value;
    }
    // glTF nodes name only their children, so the parents are worked out here for the walk up to
    // the root; -1 marks a node without a parent.
    std::vector<int> parent(m.nodes.size(), -1);
    for (std::size_t i = 0; i < m.nodes.size(); ++i)
        for (int c : m.nodes[i].children) parent[c] = static_cast<int>(i);
    auto global = [&](int node) {
        M4 g = Trs(translation[node], rotation[node]);
        // Each parent multiplies from the left, so the node's own transform acts on a point first
        // and the root's last.
        for (int p = parent[node]; p >= 0; p = parent[p]) g = Mul(Trs(translation[p], rotation[p]), g);
        return g;
    };
    const tinygltf::Skin& skin = m.skins[0];
    const std::vector<float> ibm = Floats(m, skin.inverseBindMatrices);
    // The inverse bind matrix takes a vertex from the rest pose into the joint's space, and the
    // joint's global matrix takes it on to the posed place. The array follows the order of
    // skin.joints, because JOINTS_0 counts in that list and not in the nodes.
    std::vector<M4> joint(skin.joints.size());
    for (std::size_t j = 0; j < skin.joints.size(); ++j) {
        M4 inverse;
        for (int k = 0; k < 16; ++k) inverse[k] = ibm[16 * j + k];
        joint[j] = Mul(global(skin.joints[j]), inverse);
    }
    std::vector<std::vector<V3>> primitives;
    for (const auto& primitive : m.meshes[0].primitives) {
        std::vector<float> p = Floats(m, primitive.attributes.at("POSITION"));
        // The target offsets apply to the rest shape, so they are added before the skinning; added
        // afterwards, they would not turn with the joints.
        for (std::size_t t = 0; t < primitive.targets.size(); ++t) {
            const std::vector<float> d = Floats(m, primitive.targets[t].at("POSITION"));
            for (std::size_t i = 0; i < p.size(); ++i) p[i] += static_cast<float>(weights[t]) * d[i];
        }
        const std::vector<float> js = Floats(m, primitive.attributes.at("JOINTS_0"));
        const std::vector<float> ws = Floats(m, primitive.attributes.at("WEIGHTS_0"));
        std::vector<V3> out(p.size() / 3);
        for (std::size_t v = 0; v < out.size(); ++v) {
            double s[3] = {0, 0, 0};
            // Four joints share a vertex, and their weights are used as stored, without being
            // scaled to a sum of 1. The mesh node's own transform is left out, as glTF asks for
            // skinned meshes.
            for (int k = 0; k < 4; ++k) {
                const M4& j = joint[static_cast<std::size_t>(js[4 * v + k])];
                for (int r = 0; r < 3; ++r)
                    s[r] += ws[4 * v + k] * (j[r] * p[3 * v] + j[4 + r] * p[3 * v + 1] + j[8 + r] * p[3 * v + 2] + j[12 + r]);
            }
            out[v] = {static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2])};
        }
        primitives.push_back(std::move(out));
    }
    return primitives;
}

TEST(Rig, DemoRigFollowsTheEngineAndTheFileReplaysIt) {
    ScratchFolder folder;
    const std::unique_ptr<Testing::DemoRig> demo = Testing::RecordDemoRig(folder);
    // These references point into `demo`, which has to stay alive to the end of the test.
    const RigRecorder& recorder = *demo->recorder;
    const std::string& glb = demo->glb;
    const RigReport& report = demo->report;
    EXPECT_LE(report.error.p95, 0.3);
    EXPECT_LE(report.error.max, 1.0);
    EXPECT_GT(report.error.max, 0.0);  // muscles do not add up linearly: some error is expected
    EXPECT_LE(report.bytes, 4'000'000u);
    const Rig& rig = recorder.Data();
    EXPECT_EQ(rig.joints.size(), 6u);  // the root and neck, head, jaw, eyes
    std::vector<std::string> names;
    for (const RigTarget& t : rig.targets) names.push_back(t.name);
    for (const char* expected : {"aa", "E", "ih", "oh", "ou", "PP", "FF", "SS", "Blink", "BrowRaise", "Smile"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    // Joint-only expressions are the skeleton's business, not targets.
    EXPECT_EQ(std::find(names.begin(), names.end(), "HeadTurn"), names.end());
    EXPECT_GT(report.correctedVertices, 0);  // the neck zones

    tinygltf::Model model;
    tinygltf::TinyGLTF loader;
    std::string error, warning;
    // ASSERT rather than EXPECT where later lines index into what was checked: without a loaded
    // model and one animation they would read past empty lists.
    ASSERT_TRUE(loader.LoadBinaryFromFile(&model, &error, &warning, glb)) << error;
    ASSERT_EQ(model.animations.size(), 1u);
    // What every importer reads: data behind every accessor, names of
    // letters, digits, '_', '-' and '.', keys at frame / fps, and every
    // weight in [0, 1].
    for (std::size_t i = 0; i < model.accessors.size(); ++i) EXPECT_GE(model.accessors[i].bufferView, 0) << i;
    // An empty name fails too. The cast is needed because isalnum is undefined for negative
    // values, which a char above 127 can have.
    const auto plain = [](const std::string& name) {
        return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
        });
    };
    for (const tinygltf::Node& node : model.nodes) EXPECT_TRUE(plain(node.name)) << node.name;
    // glTF has no field of its own for the names of morph targets; by convention they stand in the
    // mesh's extras under this key.
    const tinygltf::Value& targetNames = model.meshes[0].extras.Get("targetNames");
    ASSERT_TRUE(targetNames.IsArray());
    EXPECT_EQ(static_cast<int>(targetNames.ArrayLen()), report.targets);
    // The set drops duplicates, so its size matches the number of targets only if no two names are
    // the same.
    std::set<std::string> unique;
    for (std::size_t k = 0; k < targetNames.ArrayLen(); ++k) {
        const std::string name = targetNames.Get(static_cast<int>(k)).Get<std::string>();
        EXPECT_TRUE(plain(name)) << name;
        unique.insert(name);
    }
    EXPECT_EQ(static_cast<int>(unique.size()), report.targets);
    EXPECT_TRUE(unique.count("Head-m02-pos") && unique.count("Head-m02-neg"));  // the neck, one per direction
    EXPECT_EQ(report.primitives, static_cast<int>(model.meshes[0].primitives.size()));
    // One list of weights drives the whole mesh, so a primitive with fewer or more targets would
    // not fit it.
    for (const tinygltf::Primitive& p : model.meshes[0].primitives)
        EXPECT_EQ(static_cast<int>(p.targets.size()), report.targets);
    for (const tinygltf::AnimationChannel& channel : model.animations[0].channels) {
        const tinygltf::AnimationSampler& sampler = model.animations[0].samplers[channel.sampler];
        const std::vector<float> times = Floats(model, sampler.input);
        ASSERT_EQ(times.size(), recorder.Frames().Count());
        // The comparison is exact: the time is divided in double and rounded once to float. Key 45
        // must be 1.5, and adding up 1/30 per key could drift from these values.
        for (std::size_t i = 0; i < times.size(); ++i) ASSERT_EQ(times[i], static_cast<float>(static_cast<double>(i) / 30.0)) << i;
        // Only weights have the range from 0 to 1; translations and rotations may be negative.
        if (channel.target_path != "weights") continue;
        const std::vector<float> weights = Floats(model, sampler.output);
        EXPECT_EQ(weights.size(), times.size() * report.targets);
        EXPECT_GE(*std::min_element(weights.begin(), weights.end()), 0.0f);
        EXPECT_LE(*std::max_element(weights.begin(), weights.end()), 1.0f);
    }
    // Each file vertex against the rig's vertex of the same rest position.
    std::map<std::array<float, 3>, std::vector<std::uint32_t>> byRest;
    // File vertices are split by primitive, so their indices say nothing about the rig's. The rest
    // position is the key instead, compared exactly, and it holds a list because several rig
    // vertices may share one place.
    for (std::uint32_t v = 0; v < rig.rest.size(); ++v) byRest[{rig.rest[v].x, rig.rest[v].y, rig.rest[v].z}].push_back(v);
    RigPlayer player(rig);
    std::vector<V3> expected;
    const std::size_t frames = recorder.Frames().Count();
    // The first and last keys and two between: with 90 frames these are 0, 30, 45 and 89.
    for (std::size_t key : {std::size_t{0}, frames / 3, frames / 2, frames - 1}) {
        player.Evaluate(recorder.Frames().Frame(key), expected);
        const auto played = PlayFile(model, key);
        float worst = 0;
        std::size_t checked = 0;
        for (std::size_t p = 0; p < played.size(); ++p) {
            // These are the stored positions before targets and joints, in the same order as
            // played[p], so index v means the same vertex in both.
            const std::vector<float> rest = Floats(model, model.meshes[0].primitives[p].attributes.at("POSITION"));
            for (std::size_t v = 0; v < played[p].size(); ++v) {
                const auto it = byRest.find({rest[3 * v], rest[3 * v + 1], rest[3 * v + 2]});
                ASSERT_NE(it, byRest.end());
                float nearest = 1e9f;
                // Vertices that share a rest position can part when they move, and the position
                // alone does not tell which one is meant; the closest counts.
                for (std::uint32_t e : it->second) nearest = std::min(nearest, Length(played[p][v] - expected[e]));
                worst = std::max(worst, nearest);
                ++checked;
            }
        }
        // Without this count a file with few or no vertices would pass, since `worst` starts at 0.
        // More than the rig's number is fine, as a vertex may appear in several primitives.
        EXPECT_GE(checked, rig.rest.size());
        EXPECT_LT(worst, 2e-6f) << "key " << key;  // metres
    }
}

}  // namespace
}  // namespace Tavora::Tool
