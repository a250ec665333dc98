#include "rigkit/muscle_builder.h"

#include <algorithm>
#include <cmath>

#include "rigkit/surface_graph.h"

namespace Tavora::Tool::RigKit {

namespace {

Math3D::Vec3 ToVec(V3 p) { return {p.x, p.y, p.z}; }

Math3D::Matrix43 Translation(V3 t) { return {{1, 0, 0, 0, 1, 0, 0, 0, 1, t.x, t.y, t.z}}; }

struct Candidate {
    ModelKit::InfluenceDesc influence;
    float strength;
};

}  // namespace

float FaceFalloff(float d, float reach) {
    if (d <= 0.3f * reach) return 1;
    return 1 - SmoothStep(0.3f * reach, reach, d);
}

ModelKit::ModelDesc BuildRig(const RigInput& in) {
    const std::size_t n = in.positions.size();
    ModelKit::ModelDesc model;
    model.flags = 2;  // weights written; no falloff curves
    model.vertexCount = static_cast<std::int64_t>(n);

    // Carriers: a joint's muscle that never contracts; its influence's
    // weight is the vertex's skin weight for the joint.
    std::vector<int> carrierOf(in.joints.size(), -1);
    for (std::size_t v = 0; v < n; ++v)
        for (const auto& [joint, weight] : in.jointWeights[v])
            if (weight > 0 && carrierOf[static_cast<std::size_t>(joint)] < 0) {
                ModelKit::MuscleDesc m;
                m.name = "Skin_" + in.joints[static_cast<std::size_t>(joint)].name;
                m.origin = ToVec(in.joints[static_cast<std::size_t>(joint)].pivot);
                m.insertion = ToVec(in.joints[static_cast<std::size_t>(joint)].pivot + V3{0, 0, 1});
                carrierOf[static_cast<std::size_t>(joint)] = static_cast<int>(model.muscles.size());
                model.muscles.push_back(m);
            }
    const int firstFace = static_cast<int>(model.muscles.size());
    for (const MusclePlacement& placement : in.muscles) {
        ModelKit::MuscleDesc m;
        m.name = placement.name;
        m.origin = ToVec(placement.origin);
        m.insertion = ToVec(placement.insertion);
        model.muscles.push_back(m);
    }

    // Facial muscles: the strongest three that reach a vertex, each region
    // measured along the surface from the muscle's insertion.
    const SurfaceGraph graph(in.positions, in.triangles);
    std::vector<std::vector<Candidate>> candidates(n);
    for (std::size_t m = 0; m < in.muscles.size(); ++m) {
        const MusclePlacement& placement = in.muscles[m];
        const int index = firstFace + static_cast<int>(m);
        if (placement.lidSide != 0) {
            for (std::size_t v = 0; v < n; ++v)
                if (in.lidOf[v] == placement.lidSide && !in.isStatic[v])
                    candidates[v].push_back({{index, in.lidParam[v][static_cast<std::size_t>(placement.lidAxis)], 1.0f}, 1.0f});
            continue;
        }
        const std::int64_t start = graph.NearestWhere(placement.insertion, [&](std::size_t v) { return in.face[v]; });
        if (start < 0) continue;
        const std::vector<float> along = graph.Distances({static_cast<std::uint32_t>(start)}, placement.region);
        const V3 axis = placement.insertion - placement.origin;
        const float axis2 = std::max(1e-12f, Dot(axis, axis));
        for (std::size_t v = 0; v < n; ++v) {
            if (!(along[v] <= placement.region) || !in.face[v] || in.isStatic[v]) continue;
            const V3 p = in.positions[v];
            if (placement.side > 0 && p.y < in.midline - 0.01f) continue;
            if (placement.side < 0 && p.y > in.midline + 0.01f) continue;
            if (placement.jawSide > 0 && in.jawShare[v] < 0.5f) continue;
            if (placement.jawSide < 0 && in.jawShare[v] >= 0.5f) continue;
            const float param = std::clamp(Dot(p - placement.origin, axis) / axis2, 0.05f, 1.0f);
            const float d = Length(p - (placement.origin + axis * param));
            const float taper = 1 - SmoothStep(0.6f * placement.region, placement.region, along[v]);
            const float w = FaceFalloff(d, placement.reach) * taper;
            if (w * param < 0.02f) continue;
            candidates[v].push_back({{index, param, w}, w * w * param});
        }
    }

    for (std::size_t v = 0; v < n; ++v) {
        if (in.isStatic[v]) {
            model.staticVertices.push_back({static_cast<std::int32_t>(v), ToVec(in.positions[v])});
            continue;
        }
        ModelKit::SkinVertexDesc skin;
        skin.output = static_cast<std::int32_t>(v);
        skin.rest = ToVec(in.positions[v]);
        for (const auto& [joint, weight] : in.jointWeights[v])
            if (weight > 0) skin.influences.push_back({carrierOf[static_cast<std::size_t>(joint)], 1.0f, weight});
        auto& list = candidates[v];
        std::sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) { return a.strength > b.strength; });
        for (std::size_t i = 0; i < list.size() && i < 3; ++i) skin.influences.push_back(list[i].influence);
        if (skin.influences.empty()) {
            model.staticVertices.push_back({static_cast<std::int32_t>(v), ToVec(in.positions[v])});
            continue;
        }
        model.skinVertices.push_back(skin);
    }

    for (std::size_t j = 0; j < in.joints.size(); ++j) {
        ModelKit::JointDesc joint;
        joint.name = in.joints[j].name;
        joint.parent = in.joints[j].parent;
        joint.frame = Translation(in.joints[j].pivot);
        joint.inverseFrame = Translation(in.joints[j].pivot * -1);
        joint.tag = in.joints[j].tag;
        if (carrierOf[j] >= 0) joint.muscles.push_back(carrierOf[j]);
        for (std::size_t m = 0; m < in.muscles.size(); ++m)
            if (in.muscles[m].joint == static_cast<int>(j)) joint.muscles.push_back(firstFace + static_cast<int>(m));
        model.joints.push_back(joint);
    }

    ModelKit::VertexSetDesc shoulders{"Shoulders", false, {}, {}};
    ModelKit::VertexSetDesc jaw{"Jaw", false, {}, {}};
    for (std::size_t v = 0; v < n; ++v) {
        if (in.isStatic[v]) shoulders.members.push_back(static_cast<std::uint32_t>(v));
        else if (in.jawShare[v] >= 0.5f) jaw.members.push_back(static_cast<std::uint32_t>(v));
    }
    model.vertexSets.push_back(shoulders);
    model.vertexSets.push_back(jaw);
    for (const auto& set : in.sets) model.vertexSets.push_back(set);
    return model;
}

}  // namespace Tavora::Tool::RigKit
