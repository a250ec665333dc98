// The rig as a glTF 2.0 binary: a mesh node with the skin, the joint nodes
// under one root joint, one primitive per material holding only its own
// vertices, sparse morph targets, and one animation of joint rotations and
// target weights.
#include "gltf/rig_glb.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cctype>
#include <cstring>
#include <map>
#include <set>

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
    bool blended = false;                 // skin or lips: vertex colours blend the two at their edge
    std::vector<std::uint32_t> vertices;  // engine vertex of each local vertex
    std::vector<std::uint32_t> indices;   // local
};

bool Blended(Material m) { return m == Material::Skin || m == Material::Lips; }

// The skin and the lips as the pictures draw them: each vertex in the mean
// colour of the skin and lip triangles around it, so that the lips' edge
// is soft and does not show the triangles' zigzag. Linear; other vertices
// black.
std::vector<Rgb> BlendedColours(const Topology& topology, std::size_t n) {
    std::vector<V3> sum(n);
    std::vector<float> count(n, 0.0f);
    for (const Triangle& t : topology.triangles) {
        if (!Blended(t.material)) continue;
        const Rgb c = TriangleColour(topology, t);
        for (std::uint32_t v : t.v) {
            sum[v] += V3{c.r, c.g, c.b};
            count[v] += 1;
        }
    }
    std::vector<Rgb> out(n, Rgb{0, 0, 0});
    for (std::size_t v = 0; v < n; ++v)
        if (count[v] > 0) {
            const V3 mean = sum[v] * (1 / count[v]);
            out[v] = LinearFromSrgb({mean.x, mean.y, mean.z});
        }
    return out;
}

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
        p.blended = Blended(group.triangles.front()->material);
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

// Picks per-vertex values in the order of vertices, which turns engine order into a part's local
// order. Each entry must be a valid index into all.
template <typename T>
std::vector<T> Gather(const std::vector<T>& all, const std::vector<std::uint32_t>& vertices) {
    std::vector<T> out;
    out.reserve(vertices.size());
    for (std::uint32_t v : vertices) out.push_back(all[v]);
    return out;
}

// A blended part's colours: its material's factor the brightest of each
// component (the skin's own colour, on the skin), and COLOR_0 (normalized
// RGBA bytes) the share of it at each vertex.
int AddBlendedColours(tinygltf::Model& model, const Rig& rig, const Part& part) {
    const std::vector<Rgb> colours = Gather(BlendedColours(*rig.topology, rig.rest.size()), part.vertices);
    Rgb top{0, 0, 0};
    for (const Rgb& c : colours) top = {std::max(top.r, c.r), std::max(top.g, c.g), std::max(top.b, c.b)};
    model.materials[part.material].pbrMetallicRoughness.baseColorFactor = {top.r, top.g, top.b, 1.0};
    const auto share = [](float c, float of) {
        return static_cast<std::uint8_t>(of > 0 ? std::lround(std::clamp(c / of, 0.0f, 1.0f) * 255) : 255);
    };
    std::vector<std::array<std::uint8_t, 4>> bytes;
    for (const Rgb& c : colours) bytes.push_back({share(c.r, top.r), share(c.g, top.g), share(c.b, top.b), 255});
    const int accessor =
        AddAccessor(model, AddView(model, bytes.data(), bytes.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
                    TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, bytes.size(), TINYGLTF_TYPE_VEC4);
    model.accessors[accessor].normalized = true;
    return accessor;
}

// The sparse index views of one primitive, each written once: a target's
// position and normal, and a joint corrective's two directions, move the
// same vertices.
class SparseIndices {
public:
    SparseIndices(tinygltf::Model& model, std::size_t count) : model_(model), count_(count) {}
    Gltf::IndexView operator()(const std::vector<std::uint32_t>& indices) {
        const auto it = views_.find(indices);
        if (it != views_.end()) return it->second;
        return views_[indices] = Gltf::AddIndexView(model_, indices, count_, 0);
    }

private:
    tinygltf::Model& model_;
    std::size_t count_;
    std::map<std::vector<std::uint32_t>, Gltf::IndexView> views_;
};

// A morph target attribute of one primitive: sparse over the vertices that
// move, zero elsewhere.
int AddSparseVec3(tinygltf::Model& model, std::size_t count, const std::vector<std::uint32_t>& indices,
                  const std::vector<V3>& values, bool bounds, SparseIndices& views) {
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
    const Gltf::IndexView sparse = views(indices);
    a.sparse.indices.bufferView = sparse.view;
    a.sparse.indices.componentType = sparse.componentType;
    a.sparse.indices.byteOffset = 0;
    a.sparse.values.bufferView = AddView(model, values.data(), values.size() * sizeof(V3), 0);
    a.sparse.values.byteOffset = 0;
    return accessor;
}

// A name of letters, digits, '_', '-' and '.' only, as animation tracks
// that name a node or a target can hold in every application; every other
// character becomes '_', and a name already taken gets ".2", ".3", ...
std::string FileName(const std::string& name, std::set<std::string>& taken) {
    std::string out = name.empty() ? "_" : name;
    for (char& c : out)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') c = '_';
    std::string unique = out;
    for (int k = 2; !taken.insert(unique).second; ++k) unique = out + "." + std::to_string(k);
    return unique;
}

// Accessors without data (all-zero morph targets, and the zeros under a
// sparse one) are valid glTF, but some importers read no data there: every
// one of them is pointed at a shared view of zeros, one per element size
// (all of them vertex attributes: the view's stride is the element's size).
void BackWithZeros(tinygltf::Model& model, Gltf::StreamedViews& streamed) {
    std::map<std::size_t, std::size_t> largest;  // element bytes -> largest count
    const auto elementBytes = [](const tinygltf::Accessor& a) {
        return static_cast<std::size_t>(tinygltf::GetNumComponentsInType(a.type) *
                                        tinygltf::GetComponentSizeInBytes(a.componentType));
    };
    for (const tinygltf::Accessor& a : model.accessors)
        if (a.bufferView < 0) largest[elementBytes(a)] = std::max(largest[elementBytes(a)], a.count);
    std::map<std::size_t, int> views;
    for (const auto& [bytes, count] : largest) {
        const std::size_t length = bytes * count;
        views[bytes] = streamed.Add(length, TINYGLTF_TARGET_ARRAY_BUFFER, [length](const Gltf::ByteSink& write) {
            const std::vector<unsigned char> zeros(std::min<std::size_t>(length, 1u << 16), 0);
            for (std::size_t left = length; left > 0; left -= std::min(left, zeros.size()))
                write(zeros.data(), std::min(left, zeros.size()));
        });
        model.bufferViews[static_cast<std::size_t>(views[bytes])].byteStride = bytes;
    }
    for (tinygltf::Accessor& a : model.accessors)
        if (a.bufferView < 0) {
            a.bufferView = views[elementBytes(a)];
            a.byteOffset = 0;
        }
}

std::vector<double> Vec(V3 v) { return {v.x, v.y, v.z}; }
std::vector<double> Vec(Quat q) { return {q.x, q.y, q.z, q.w}; }

bool Near(Quat a, Quat b, const RigFileRules& rules) {
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) + std::fabs(a.w - b.w) <
           rules.rotationTolerance;
}
bool Near(V3 a, V3 b, const RigFileRules& rules) { return Length(a - b) < rules.translationTolerance; }

// Every joint's local transform at rest.
struct RestPose {
    std::vector<Quat> rotation;
    std::vector<V3> translation;
};

RestPose JointsAtRest(const Rig& rig) {
    const std::size_t jointCount = rig.joints.size();
    RestPose rest{std::vector<Quat>(jointCount), std::vector<V3>(jointCount)};
    for (std::size_t i = 1; i < jointCount; ++i) {
        const Affine local = RigidInverse(rig.joints[static_cast<std::size_t>(rig.joints[i].parent)].restGlobal) *
                             rig.joints[i].restGlobal;
        rest.rotation[i] = QuatFromRotation(local.m);
        rest.translation[i] = local.t;
    }
    return rest;
}

// What the file keeps of the frames, found in one pass over them: the
// targets it holds (the expressions, and the correctives whose weight
// moves), the joints that turn or move from rest, and the key times' range.
struct Motion {
    std::vector<int> kept;
    std::vector<char> turns, moves;  // per rig joint
    float minTime = 0, maxTime = 0;
};

Motion FindMotion(const Rig& rig, const RigFrameLog& frames, const RestPose& rest, const RigFileRules& rules) {
    const std::size_t targets = rig.targets.size(), joints = rig.joints.size();
    std::vector<char> used(targets, 0);
    Motion motion;
    motion.turns.assign(joints, 0);
    motion.moves.assign(joints, 0);
    bool first = true;
    frames.ForEach([&](const RigFrame& f) {
        motion.minTime = first ? f.time : std::min(motion.minTime, f.time);
        motion.maxTime = first ? f.time : std::max(motion.maxTime, f.time);
        first = false;
        for (std::size_t k = 0; k < targets; ++k) used[k] = used[k] || std::fabs(f.weights[k]) > rules.weightTolerance;
        for (std::size_t i = 1; i < joints; ++i) {
            motion.turns[i] = motion.turns[i] || !Near(f.rotations[i - 1], rest.rotation[i], rules);
            motion.moves[i] = motion.moves[i] || !Near(f.translations[i - 1], rest.translation[i], rules);
        }
    });
    for (int k = 0; k < static_cast<int>(targets); ++k)
        if (k < rig.expressionTargets || used[static_cast<std::size_t>(k)]) motion.kept.push_back(k);
    return motion;
}

// The rest positions, normals, skin and triangles of one part.
void AddPartAttributes(tinygltf::Model& model, const Rig& rig, const Part& part, tinygltf::Primitive& primitive) {
    const std::size_t count = part.vertices.size();
    primitive.attributes["POSITION"] =
        Gltf::AddVec3s(model, Gather(rig.rest, part.vertices), true, TINYGLTF_TARGET_ARRAY_BUFFER);
    if (!rig.restNormals.empty())
        primitive.attributes["NORMAL"] =
            Gltf::AddVec3s(model, Gather(rig.restNormals, part.vertices), false, TINYGLTF_TARGET_ARRAY_BUFFER);
    if (part.blended) primitive.attributes["COLOR_0"] = AddBlendedColours(model, rig, part);
    const auto joints = Gather(rig.skinJoints, part.vertices);
    const auto weights = Gather(rig.skinWeights, part.vertices);
    primitive.attributes["JOINTS_0"] =
        AddAccessor(model, AddView(model, joints.data(), joints.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
                    TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, count, TINYGLTF_TYPE_VEC4);
    primitive.attributes["WEIGHTS_0"] =
        AddAccessor(model, AddView(model, weights.data(), weights.size() * 16, TINYGLTF_TARGET_ARRAY_BUFFER),
                    TINYGLTF_COMPONENT_TYPE_FLOAT, count, TINYGLTF_TYPE_VEC4);
    if (part.indices.empty()) return;
    const Gltf::IndexView indices =
        Gltf::AddIndexView(model, part.indices, count, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    primitive.indices =
        AddAccessor(model, indices.view, indices.componentType, part.indices.size(), TINYGLTF_TYPE_SCALAR);
}

// Each kept target over the part's own vertices.
void AddPartTargets(tinygltf::Model& model, const Rig& rig, const Part& part, const std::vector<int>& kept,
                    tinygltf::Primitive& primitive) {
    const std::size_t count = part.vertices.size();
    // Local index of each engine vertex of this part.
    std::map<std::uint32_t, std::uint32_t> local;
    for (std::uint32_t i = 0; i < count; ++i) local[part.vertices[i]] = i;
    SparseIndices views(model, count);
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
        attributes["POSITION"] = AddSparseVec3(model, count, indices, positions, true, views);
        if (!rig.restNormals.empty()) attributes["NORMAL"] = AddSparseVec3(model, count, indices, normals, false, views);
        primitive.targets.push_back(attributes);
    }
}

void AddMesh(tinygltf::Model& model, const Rig& rig, const std::vector<int>& kept) {
    tinygltf::Mesh mesh;
    mesh.name = "head";
    for (Part& part : Parts(rig, model)) {
        tinygltf::Primitive primitive;
        primitive.mode = part.mode;
        primitive.material = part.material;
        AddPartAttributes(model, rig, part, primitive);
        AddPartTargets(model, rig, part, kept, primitive);
        mesh.primitives.push_back(primitive);
    }
    mesh.weights.assign(kept.size(), 0.0);
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (int k : kept) names.push_back(FileName(rig.targets[k].name, taken));
    Gltf::SetTargetNames(mesh, names);
    model.meshes.push_back(mesh);
}

// Nodes: 0 the mesh, 1 + i rig joint i, in the scene under the rig's root.
void AddNodes(tinygltf::Model& model, const Rig& rig, const RestPose& rest, const RigFileRules& rules) {
    tinygltf::Node meshNode;
    meshNode.name = "head";
    meshNode.mesh = 0;
    meshNode.skin = 0;
    model.nodes.push_back(meshNode);
    const int jointCount = static_cast<int>(rig.joints.size());
    std::set<std::string> taken{meshNode.name};
    for (int i = 0; i < jointCount; ++i) {
        tinygltf::Node node;
        node.name = FileName(rig.joints[i].name, taken);
        if (i > 0) {
            if (!Near(rest.translation[i], V3{}, rules)) node.translation = Vec(rest.translation[i]);
            if (!Near(rest.rotation[i], Quat{}, rules)) node.rotation = Vec(rest.rotation[i]);
        }
        model.nodes.push_back(node);
    }
    for (int i = 1; i < jointCount; ++i) model.nodes[1 + rig.joints[i].parent].children.push_back(1 + i);
    Gltf::AddScene(model, {0, 1});
}

void AddSkin(tinygltf::Model& model, const Rig& rig) {
    const int jointCount = static_cast<int>(rig.joints.size());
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
}

// Linear channels of one animation over the frames' times.
class Channels {
public:
    Channels(tinygltf::Model& model, int input) : model_(model), input_(input) { animation_.name = "performance"; }
    // A channel whose values are in view, count elements of type.
    void Add(int node, const char* property, int view, int type, std::size_t count) {
        tinygltf::AnimationSampler sampler;
        sampler.input = input_;
        sampler.output = AddAccessor(model_, view, TINYGLTF_COMPONENT_TYPE_FLOAT, count, type);
        sampler.interpolation = "LINEAR";
        animation_.samplers.push_back(sampler);
        tinygltf::AnimationChannel channel;
        channel.sampler = static_cast<int>(animation_.samplers.size() - 1);
        channel.target_node = node;
        channel.target_path = property;
        animation_.channels.push_back(channel);
    }
    // Adds the animation to the model when it has a channel.
    void Finish() {
        if (!animation_.channels.empty()) model_.animations.push_back(animation_);
    }

private:
    tinygltf::Model& model_;
    int input_;
    tinygltf::Animation animation_;
};

// The key times, the joints that turn or move from rest, and the kept
// targets' weights: the bulk of a long performance's file, each array
// written from the frames' file into the .glb as the .glb is written.
void AddAnimation(tinygltf::Model& model, Gltf::StreamedViews& streamed, const Rig& rig, const RigFrameLog& frames,
                  const Motion& motion) {
    const std::size_t n = frames.Count();
    const int times = streamed.Add(n * sizeof(float), 0, [&](const Gltf::ByteSink& write) { frames.WriteTimes(write); });
    Channels channels(model, AddAccessor(model, times, TINYGLTF_COMPONENT_TYPE_FLOAT, n, TINYGLTF_TYPE_SCALAR,
                                         {static_cast<double>(motion.minTime)}, {static_cast<double>(motion.maxTime)}));
    for (int i = 1; i < static_cast<int>(rig.joints.size()); ++i) {
        if (motion.turns[static_cast<std::size_t>(i)]) {
            const int view = streamed.Add(n * 4 * sizeof(float), 0,
                                          [&frames, i](const Gltf::ByteSink& write) { frames.WriteRotations(i - 1, write); });
            channels.Add(1 + i, "rotation", view, TINYGLTF_TYPE_VEC4, n);
        }
        if (motion.moves[static_cast<std::size_t>(i)]) {
            const int view = streamed.Add(n * 3 * sizeof(float), 0, [&frames, i](const Gltf::ByteSink& write) {
                frames.WriteTranslations(i - 1, write);
            });
            channels.Add(1 + i, "translation", view, TINYGLTF_TYPE_VEC3, n);
        }
    }
    if (!motion.kept.empty()) {
        const std::size_t count = n * motion.kept.size();
        const int view = streamed.Add(count * sizeof(float), 0,
                                      [&](const Gltf::ByteSink& write) { frames.WriteWeights(motion.kept, write); });
        channels.Add(0, "weights", view, TINYGLTF_TYPE_SCALAR, count);
    }
    channels.Finish();
}

}  // namespace

RigFileSummary WriteRigFile(const Rig& rig, const RigFrameLog& frames, const std::string& path,
                            const RigOptions& options, const RigFileRules& rules) {
    if (frames.Count() == 0) throw FileError(path, "no frames to write");
    const RestPose rest = JointsAtRest(rig);
    const Motion motion = FindMotion(rig, frames, rest, rules);
    tinygltf::Model model = Gltf::NewModel();
    AddMesh(model, rig, motion.kept);
    AddNodes(model, rig, rest, rules);
    AddSkin(model, rig);
    // The animation's arrays (and the views of zeros after them) are not
    // held in the model: they go into the file as it is written.
    Gltf::StreamedViews streamed(model);
    AddAnimation(model, streamed, rig, frames, motion);
    BackWithZeros(model, streamed);
    RigFileSummary summary;
    summary.primitives = static_cast<int>(model.meshes[0].primitives.size());
    summary.targets = static_cast<int>(motion.kept.size());
    if (options.compress) {
        // The compression encodes whole views in memory.
        streamed.Materialize(path);
        WriteFileBytes(path, CompressGltf(std::move(model), path));
    } else {
        Gltf::WriteGlbFile(model, path, &streamed);
    }
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    summary.bytes = error ? 0 : bytes;
    return summary;
}

}  // namespace Tavora::Tool
