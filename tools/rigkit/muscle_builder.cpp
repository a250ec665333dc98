#include "rigkit/muscle_builder.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "rigkit/surface_graph.h"

namespace Tavora::Tool::RigKit {

namespace {

struct Candidate {
    Authoring::InfluenceDesc influence;
    float strength;
};

// Straight carriers are long vertical lines through the head whose falloff
// is 1.5 - d / 100, clamped to 1: a vertex gets the weight it needs from
// where along the line its influence sits.
constexpr float kCarrierHalfLength = 400;
constexpr float kCarrierScale = 100;

// How much longer than the straight way the way along the surface may be.
constexpr float kDetour = 1.5f;

// The influence on a straight carrier that gives weight w (0 < w <= 1) to
// a vertex at p: the spot on the line at distance 150 - 100 w from it.
Authoring::InfluenceDesc CarrierInfluence(int muscle, V3 p, float w) {
    const float h = std::hypot(p.x, p.y);
    const float d = std::max(h, (1.5f - w) * kCarrierScale);
    const float along = std::sqrt(std::max(0.0f, d * d - h * h));
    return {muscle, (p.z + along + kCarrierHalfLength) / (2 * kCarrierHalfLength), 1.0f};
}

// Facial muscles reach out from their line and fade; lids move as a whole.
void StraightFalloff(const MusclePlacement& m, std::vector<float>& xs, std::vector<float>& ys) {
    const float r = m.reach;
    if (m.lidSide != 0) {
        xs = {0, r, 2 * r, 3 * r};
        ys = {1, 1, 1, 0};
    } else {
        xs = {0, 0.3f * r, 0.65f * r, r, 1.4f * r};
        ys = {1, 0.93f, 0.45f, 0, 0};
    }
}

}  // namespace

Authoring::ModelDesc BuildRig(const RigInput& in) {
    const std::size_t n = in.positions.size();
    const bool straight = in.falloff == Falloff::Straight;
    Authoring::ModelDesc model;
    model.falloffCurves = straight;  // falloff curves, or weights written
    model.storedWeights = !straight;

    // Carriers, in the joints' order: a joint's muscle that never
    // contracts; its influence gives a vertex its skin weight for the joint.
    std::vector<bool> carries(in.joints.size(), false);
    for (std::size_t v = 0; v < n; ++v)
        for (const auto& [joint, weight] : in.jointWeights[v])
            if (weight > 0) carries[static_cast<std::size_t>(joint)] = true;
    std::vector<int> carrierOf(in.joints.size(), -1);
    for (std::size_t j = 0; j < in.joints.size(); ++j) {
        if (!carries[j]) continue;
        const JointPlacement& joint = in.joints[j];
        Authoring::MuscleDesc m;
        m.name = joint.skin.empty() ? "Skin_" + joint.name : joint.skin;
        if (straight) {
            m.origin = {0, 0, -kCarrierHalfLength};
            m.insertion = {0, 0, kCarrierHalfLength};
            m.knotX = {-kCarrierScale, 0, 1.5f * kCarrierScale};
            m.knotY = {2.5f, 1.5f, 0};
        } else {
            m.origin = ToEngine(joint.pivot);
            m.insertion = ToEngine(joint.pivot + V3{0, 0, 1});
        }
        carrierOf[j] = static_cast<int>(model.muscles.size());
        model.muscles.push_back(m);
    }
    const int firstFace = static_cast<int>(model.muscles.size());
    for (const MusclePlacement& placement : in.muscles) {
        Authoring::MuscleDesc m;
        m.name = placement.name;
        m.origin = ToEngine(placement.origin);
        m.insertion = ToEngine(placement.insertion);
        if (straight) StraightFalloff(placement, m.knotX, m.knotY);
        model.muscles.push_back(m);
    }

    // Facial muscles: the strongest that reach a vertex.
    std::unique_ptr<SurfaceGraph> graph;
    if (!straight) graph = std::make_unique<SurfaceGraph>(in.positions, in.triangles);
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
        // The engine's own curve predicts the weight it computes at load from
        // the distance to the muscle's line. Surface: only where the way
        // along the surface from the insertion is not much longer than the
        // way straight there, so that skin close through the air but far
        // over the surface (the other lip of a closed mouth) stays still.
        std::vector<float> xs, ys, along;
        StraightFalloff(placement, xs, ys);
        const Authoring::FalloffCurve curve(xs, ys);
        const V3 axis = placement.insertion - placement.origin;
        const float axis2 = std::max(1e-12f, Dot(axis, axis));
        V3 start;
        if (!straight) {
            const std::int64_t nearest = graph->NearestWhere(placement.insertion, [&](std::size_t v) { return in.face[v] && !in.isStatic[v]; });
            if (nearest < 0) continue;
            start = in.positions[static_cast<std::size_t>(nearest)];
            along = graph->Distances({static_cast<std::uint32_t>(nearest)},
                                     kDetour * (std::sqrt(axis2) + xs.back()) + 0.3f * placement.reach);
        }
        for (std::size_t v = 0; v < n; ++v) {
            if (!in.face[v] || in.isStatic[v]) continue;
            const V3 p = in.positions[v];
            if (placement.side > 0 && p.y < in.midline - 0.01f) continue;
            if (placement.side < 0 && p.y > in.midline + 0.01f) continue;
            // A muscle drags what it moves along with its joint, so a jaw
            // muscle keeps off the vertices that stay with the head, and a
            // head muscle off those that go with the jaw.
            if (placement.jawSide > 0 && in.jawShare[v] < 0.5f) continue;
            if (placement.jawSide < 0 && in.jawShare[v] >= 0.5f) continue;
            if (placement.joint == in.jaw && in.jawShare[v] <= 0) continue;
            if (!straight && !(along[v] <= kDetour * Length(p - start) + 0.3f * placement.reach)) continue;
            const float param = std::clamp(Dot(p - placement.origin, axis) / axis2, 0.05f, 1.0f);
            const float d = Length(p - (placement.origin + axis * param));
            if (d >= xs.back()) continue;
            const float w = std::clamp(curve(d), 0.0f, 1.0f);
            if (w * param < 0.02f) continue;
            candidates[v].push_back({{index, param, straight ? 1.0f : w}, w * w * param});
        }
    }

    for (std::size_t v = 0; v < n; ++v) {
        if (in.isStatic[v]) {
            model.staticVertices.push_back({static_cast<std::int32_t>(v), ToEngine(in.positions[v])});
            continue;
        }
        Authoring::SkinVertexDesc skin;
        skin.output = static_cast<std::int32_t>(v);
        skin.rest = ToEngine(in.positions[v]);
        for (const auto& [joint, weight] : in.jointWeights[v]) {
            if (weight <= 0) continue;
            const int carrier = carrierOf[static_cast<std::size_t>(joint)];
            skin.influences.push_back(straight ? CarrierInfluence(carrier, in.positions[v], weight)
                                               : Authoring::InfluenceDesc{carrier, 1.0f, weight});
        }
        auto& list = candidates[v];
        std::sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) { return a.strength > b.strength; });
        for (std::size_t i = 0; i < list.size() && i < in.faceInfluences; ++i) skin.influences.push_back(list[i].influence);
        if (skin.influences.empty()) {
            model.staticVertices.push_back({static_cast<std::int32_t>(v), ToEngine(in.positions[v])});
            continue;
        }
        model.skinVertices.push_back(skin);
    }

    for (std::size_t j = 0; j < in.joints.size(); ++j) {
        Authoring::JointDesc joint;
        joint.name = in.joints[j].name;
        joint.parent = in.joints[j].parent;
        joint.frame = ToEngine(Translation(in.joints[j].pivot));
        joint.inverseFrame = ToEngine(Translation(in.joints[j].pivot * -1));
        joint.tag = in.joints[j].tag;
        if (carrierOf[j] >= 0) joint.muscles.push_back(carrierOf[j]);
        for (std::size_t m = 0; m < in.muscles.size(); ++m)
            if (in.muscles[m].joint == static_cast<int>(j)) joint.muscles.push_back(firstFace + static_cast<int>(m));
        model.joints.push_back(joint);
    }

    // Sets a host can use to find the parts.
    model.vertexSets = in.sets;
    auto set = [&](const std::string& name, auto member) {
        Authoring::VertexSetDesc s{name, false, {}};
        for (std::size_t v = 0; v < n; ++v)
            if (member(v)) s.members.push_back(static_cast<std::uint32_t>(v));
        model.vertexSets.push_back(s);
    };
    set("Shoulders", [&](std::size_t v) { return in.isStatic[v]; });
    for (std::size_t j = 0; j < in.joints.size(); ++j) {
        const int tag = in.joints[j].tag;
        if (tag != 1 && tag != 2) continue;
        set(tag == 1 ? "Eye_L" : "Eye_R", [&](std::size_t v) {
            const auto& w = in.jointWeights[v];
            return !in.isStatic[v] && w.size() == 1 && w[0].first == static_cast<int>(j) && w[0].second >= 1;
        });
    }
    set("Jaw", [&](std::size_t v) { return !in.isStatic[v] && in.jawShare[v] >= 0.5f; });
    return model;
}

}  // namespace Tavora::Tool::RigKit
