// The rig as a glTF 2.0 binary: a mesh node with the skin, the joint nodes
// under one root joint, one primitive per material holding only its own
// vertices, sparse morph targets, and one animation of joint rotations and
// target weights.
#include "gltf/rig_glb.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "common/file_bytes.h"
#include "common/tool_error.h"
#include "gltf/gltf_model.h"
#include "gltf/meshopt_compress.h"

namespace Tavora::Tool {

namespace {

using Gltf::AddAccessor;
using Gltf::AddView;

struct Part {
    int mode = TINYGLTF_MODE_TRIANGLES;
    int material = -1;
    std::vector<std::uint32_t> vertices;  // engine vertex of each local vertex
    std::vector<std::uint32_t> indices;   // local
};

std::vector<Part> Parts(const Rig& rig, tinygltf::Model& model) {
    std::vector<Part> parts;
    const std::size_t n = rig.rest.size();
    if (rig.topology == nullptr) {
        Part p;
        p.mode = TINYGLTF_MODE_POINTS;
        for (std::uint32_t v = 0; v < n; ++v) p.vertices.push_back(v);
        parts.push_back(p);
        return parts;
    }
    for (const Gltf::TriangleGroup& group : Gltf::GroupTriangles(model, *rig.topology)) {
        Part p;
        p.material = group.material;
        std::vector<std::int64_t> local(n, -1);
        for (const Triangle* t : group.triangles)
            for (std::uint32_t v : t->v) {
                if (local[v] < 0) {
                    local[v] = static_cast<std::int64_t>(p.vertices.size());
                    p.vertices.push_back(v);
                }
                p.indices.push_back(static_cast<std::uint32_t>(local[v]));
            }
        parts.push_back(std::move(p));
    }
    return parts;
}

template <typename T>
std::vector<T> Gather(const std::vector<T>& all, const std::vector<std::uint32_t>& vertices) {
    std::vector<T> out;
    out.reserve(vertices.size());
    for (std::uint32_t v : vertices) out.push_back(all[v]);
    return out;
}

// A morph target attribute of one primitive: sparse over the vertices that
// move, zero elsewhere.
int AddSparseVec3(tinygltf::Model& model, std::size_t count, const std::vector<std::uint32_t>& indices,
                  const std::vector<V3>& values, bool bounds) {
    std::vector<double> lo, hi;
    if (bounds) {
        Gltf::Bounds(values, lo, hi);
        if (values.empty()) lo = hi = {0, 0, 0};
        if (values.size() < count)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], 0.0);
                hi[k] = std::max(hi[k], 0.0);
            }
    }
    const int accessor = AddAccessor(model, -1, TINYGLTF_COMPONENT_TYPE_FLOAT, count, TINYGLTF_TYPE_VEC3, lo, hi);
    if (values.empty()) return accessor;
    tinygltf::Accessor& a = model.accessors[accessor];
    a.sparse.isSparse = true;
    a.sparse.count = static_cast<int>(values.size());
    if (count <= 65536) {
        std::vector<std::uint16_t> small(indices.begin(), indices.end());
        a.sparse.indices.bufferView = AddView(model, small.data(), small.size() * 2, 0);
        a.sparse.indices.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
    } else {
        a.sparse.indices.bufferView = AddView(model, indices.data(), indices.size() * 4, 0);
        a.sparse.indices.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    }
    a.sparse.indices.byteOffset = 0;
    a.sparse.values.bufferView = AddView(model, values.data(), values.size() * sizeof(V3), 0);
    a.sparse.values.byteOffset = 0;
    return accessor;
}

std::vector<double> Vec(V3 v) { return {v.x, v.y, v.z}; }
std::vector<double> Vec(Quat q) { return {q.x, q.y, q.z, q.w}; }

bool Near(Quat a, Quat b) {
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) + std::fabs(a.w - b.w) < 1e-6f;
}
bool Near(V3 a, V3 b) { return Length(a - b) < 1e-7f; }

}  // namespace

std::uintmax_t WriteRigFile(const Rig& rig, const std::string& path, const RigOptions& options) {
    if (rig.frames.empty()) throw FileError(path, "no frames to write");
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "tavora";
    model.buffers.resize(1);

    // Targets: the expressions, and the correctives whose weight moves.
    std::vector<int> kept;
    for (int k = 0; k < static_cast<int>(rig.targets.size()); ++k) {
        bool used = k < rig.expressionTargets;
        for (const RigFrame& f : rig.frames) used = used || std::fabs(f.weights[k]) > 1e-7f;
        if (used) kept.push_back(k);
    }

    tinygltf::Mesh mesh;
    mesh.name = "head";
    for (Part& part : Parts(rig, model)) {
        const std::size_t count = part.vertices.size();
        tinygltf::Primitive primitive;
        primitive.mode = part.mode;
        primitive.material = part.material;
        primitive.attributes["POSITION"] =
            Gltf::AddVec3s(model, Gather(rig.rest, part.vertices), true, TINYGLTF_TARGET_ARRAY_BUFFER);
        if (!rig.restNormals.empty())
            primitive.attributes["NORMAL"] =
                Gltf::AddVec3s(model, Gather(rig.restNormals, part.vertices), false, TINYGLTF_TARGET_ARRAY_BUFFER);
        const auto joints = Gather(rig.skinJoints, part.vertices);
        const auto weights = Gather(rig.skinWeights, part.vertices);
        primitive.attributes["JOINTS_0"] =
            AddAccessor(model, AddView(model, joints.data(), joints.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
                        TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, count, TINYGLTF_TYPE_VEC4);
        primitive.attributes["WEIGHTS_0"] =
            AddAccessor(model, AddView(model, weights.data(), weights.size() * 16, TINYGLTF_TARGET_ARRAY_BUFFER),
                        TINYGLTF_COMPONENT_TYPE_FLOAT, count, TINYGLTF_TYPE_VEC4);
        if (!part.indices.empty()) {
            int view, type;
            if (count <= 65536) {
                std::vector<std::uint16_t> small(part.indices.begin(), part.indices.end());
                view = AddView(model, small.data(), small.size() * 2, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
                type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
            } else {
                view = AddView(model, part.indices.data(), part.indices.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
                type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
            }
            primitive.indices = AddAccessor(model, view, type, part.indices.size(), TINYGLTF_TYPE_SCALAR);
        }
        // Local index of each engine vertex of this part.
        std::map<std::uint32_t, std::uint32_t> local;
        for (std::uint32_t i = 0; i < count; ++i) local[part.vertices[i]] = i;
        for (int k : kept) {
            const RigTarget& target = rig.targets[k];
            std::vector<std::pair<std::uint32_t, std::size_t>> hits;
            for (std::size_t i = 0; i < target.vertices.size(); ++i) {
                auto it = local.find(target.vertices[i]);
                if (it != local.end()) hits.emplace_back(it->second, i);
            }
            std::sort(hits.begin(), hits.end());
            std::vector<std::uint32_t> indices;
            std::vector<V3> positions, normals;
            for (const auto& [l, i] : hits) {
                indices.push_back(l);
                positions.push_back(target.positions[i]);
                if (!target.normals.empty()) normals.push_back(target.normals[i]);
            }
            std::map<std::string, int> attributes;
            attributes["POSITION"] = AddSparseVec3(model, count, indices, positions, true);
            if (!rig.restNormals.empty()) attributes["NORMAL"] = AddSparseVec3(model, count, indices, normals, false);
            primitive.targets.push_back(attributes);
        }
        mesh.primitives.push_back(primitive);
    }
    mesh.weights.assign(kept.size(), 0.0);
    std::vector<std::string> names;
    for (int k : kept) names.push_back(rig.targets[k].name);
    Gltf::SetTargetNames(mesh, names);
    model.meshes.push_back(mesh);

    // Nodes: 0 the mesh, 1 + i rig joint i.
    tinygltf::Node meshNode;
    meshNode.name = "head";
    meshNode.mesh = 0;
    meshNode.skin = 0;
    model.nodes.push_back(meshNode);
    const int jointCount = static_cast<int>(rig.joints.size());
    std::vector<Quat> restRotation(jointCount);
    std::vector<V3> restTranslation(jointCount);
    for (int i = 0; i < jointCount; ++i) {
        tinygltf::Node node;
        node.name = rig.joints[i].name;
        if (i > 0) {
            const Affine local = RigidInverse(rig.joints[rig.joints[i].parent].restGlobal) * rig.joints[i].restGlobal;
            restRotation[i] = QuatFromRotation(local.m);
            restTranslation[i] = local.t;
            if (!Near(restTranslation[i], V3{})) node.translation = Vec(restTranslation[i]);
            if (!Near(restRotation[i], Quat{})) node.rotation = Vec(restRotation[i]);
        }
        model.nodes.push_back(node);
    }
    for (int i = 1; i < jointCount; ++i) model.nodes[1 + rig.joints[i].parent].children.push_back(1 + i);
    tinygltf::Scene scene;
    scene.nodes = {0, 1};
    model.scenes.push_back(scene);
    model.defaultScene = 0;

    tinygltf::Skin skin;
    skin.name = "head";
    skin.skeleton = 1;
    std::vector<float> inverseBind;
    for (int i = 0; i < jointCount; ++i) {
        skin.joints.push_back(1 + i);
        const Affine m = RigidInverse(rig.joints[i].restGlobal);
        for (int c = 0; c < 3; ++c) {  // column-major
            for (int r = 0; r < 3; ++r) inverseBind.push_back(m.m[r][c]);
            inverseBind.push_back(0);
        }
        inverseBind.insert(inverseBind.end(), {m.t.x, m.t.y, m.t.z, 1.0f});
    }
    skin.inverseBindMatrices =
        AddAccessor(model, AddView(model, inverseBind.data(), inverseBind.size() * 4, 0), TINYGLTF_COMPONENT_TYPE_FLOAT,
                    jointCount, TINYGLTF_TYPE_MAT4);
    model.skins.push_back(skin);

    // The animation.
    std::vector<float> times;
    for (const RigFrame& f : rig.frames) times.push_back(f.time);
    const int input = Gltf::AddScalars(model, times, true);
    tinygltf::Animation animation;
    animation.name = "performance";
    auto addChannel = [&](int node, const char* property, const std::vector<float>& values, int type, std::size_t count) {
        tinygltf::AnimationSampler sampler;
        sampler.input = input;
        sampler.output = AddAccessor(model, AddView(model, values.data(), values.size() * 4, 0),
                                     TINYGLTF_COMPONENT_TYPE_FLOAT, count, type);
        sampler.interpolation = "LINEAR";
        animation.samplers.push_back(sampler);
        tinygltf::AnimationChannel channel;
        channel.sampler = static_cast<int>(animation.samplers.size() - 1);
        channel.target_node = node;
        channel.target_path = property;
        animation.channels.push_back(channel);
    };
    for (int i = 1; i < jointCount; ++i) {
        bool turns = false, moves = false;
        std::vector<float> rotations, translations;
        for (const RigFrame& f : rig.frames) {
            const Quat q = f.rotations[i - 1];
            const V3 t = f.translations[i - 1];
            turns = turns || !Near(q, restRotation[i]);
            moves = moves || !Near(t, restTranslation[i]);
            rotations.insert(rotations.end(), {q.x, q.y, q.z, q.w});
            translations.insert(translations.end(), {t.x, t.y, t.z});
        }
        if (turns) addChannel(1 + i, "rotation", rotations, TINYGLTF_TYPE_VEC4, rig.frames.size());
        if (moves) addChannel(1 + i, "translation", translations, TINYGLTF_TYPE_VEC3, rig.frames.size());
    }
    if (!kept.empty()) {
        std::vector<float> weights;
        for (const RigFrame& f : rig.frames)
            for (int k : kept) weights.push_back(f.weights[k]);
        addChannel(0, "weights", weights, TINYGLTF_TYPE_SCALAR, weights.size());
    }
    if (!animation.channels.empty()) model.animations.push_back(animation);

    if (options.compress) {
        WriteFileBytes(path, CompressGltf(std::move(model), path));
    } else {
        Gltf::WriteGlbFile(model, path);
    }
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    return error ? 0 : bytes;
}

}  // namespace Tavora::Tool
