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
// is weightOnLine - d / scale: a vertex gets the weight it needs from where
// along the line its influence sits.
struct CarrierRules {
    float halfLength = 400;     // model units: the line runs this far below and above z = 0
    float scale = 100;          // model units of distance per unit of falloff
    float weightOnLine = 1.5f;  // falloff on the line itself; it reaches 0 at weightOnLine * scale
};

// The falloff of a facial muscle, reaching out from its line and fading;
// the knots' distances are in units of the muscle's reach.
struct FaceFalloffRules {
    float shoulder = 0.3f;        // reaches: end of the near-full band
    float shoulderWeight = 0.93f;  // weight there
    float middle = 0.65f;         // reaches: the knot halfway down the fade
    float middleWeight = 0.45f;   // weight there
    float tail = 1.4f;            // reaches: the last knot, flat at zero past the reach
    int lidHold = 2;              // reaches: lids move as a whole out to here
    int lidEnd = 3;               // reaches: and fade to nothing here
};

// Which vertices a facial muscle may take.
struct ReachRules {
    float midlineSlack = 0.01f;  // model units: a one-sided muscle takes this much of the other half
    float jawFollows = 0.5f;     // jaw share from which a vertex goes with the jaw
    float detour = 1.5f;         // how much longer than the straight way the way over the surface may be
    float detourSlack = 0.3f;    // reaches: added to the detour allowance
    float minAxis2 = 1e-12f;     // squared model units: floor of a muscle line's squared length
    float minParam = 0.05f;      // fraction of the line, origin to insertion: a vertex's spot on it is at least here
    float minStrength = 0.02f;   // weight below which an influence is left out
};

struct RigRules {
    CarrierRules carrier;
    FaceFalloffRules falloff;
    ReachRules reach;
    V3 surfaceCarrierAxis{0, 0, 1};  // model units: a surface carrier's insertion from its pivot
};

constexpr RigRules kRules{};

// Joint tags of the eyes (JointPlacement::tag).
constexpr int kLeftEyeTag = 1, kRightEyeTag = 2;

// The influence on a straight carrier that gives weight w (0 < w <= 1) to
// a vertex at p: the spot on the line at distance (weightOnLine - w) * scale
// from it.
Authoring::InfluenceDesc CarrierInfluence(int muscle, V3 p, float w) {
    const CarrierRules& c = kRules.carrier;
    const float h = std::hypot(p.x, p.y);
    const float d = std::max(h, (c.weightOnLine - w) * c.scale);
    const float along = std::sqrt(std::max(0.0f, d * d - h * h));
    return {muscle, (p.z + along + c.halfLength) / (2 * c.halfLength), 1.0f};
}

// Facial muscles reach out from their line and fade; lids move as a whole.
void StraightFalloff(const MusclePlacement& m, std::vector<float>& xs, std::vector<float>& ys) {
    const FaceFalloffRules& f = kRules.falloff;
    const float r = m.reach;
    if (m.lidSide != 0) {
        xs = {0, r, f.lidHold * r, f.lidEnd * r};
        ys = {1, 1, 1, 0};
    } else {
        xs = {0, f.shoulder * r, f.middle * r, r, f.tail * r};
        ys = {1, f.shoulderWeight, f.middleWeight, 0, 0};
    }
}

// Carriers, in the joints' order: a joint's muscle that never contracts;
// its influence gives a vertex its skin weight for the joint. Returns each
// joint's carrier muscle, -1 for a joint that carries no skin.
std::vector<int> AddCarriers(const RigInput& in, bool straight, Authoring::ModelDesc& model) {
    std::vector<bool> carries(in.joints.size(), false);
    for (std::size_t v = 0; v < in.positions.size(); ++v)
        for (const auto& [joint, weight] : in.jointWeights[v])
            if (weight > 0) carries[static_cast<std::size_t>(joint)] = true;
    const CarrierRules& c = kRules.carrier;
    std::vector<int> carrierOf(in.joints.size(), -1);
    for (std::size_t j = 0; j < in.joints.size(); ++j) {
        if (!carries[j]) continue;
        const JointPlacement& joint = in.joints[j];
        Authoring::MuscleDesc m;
        m.name = joint.skin.empty() ? "Skin_" + joint.name : joint.skin;
        if (straight) {
            m.origin = {0, 0, -c.halfLength};
            m.insertion = {0, 0, c.halfLength};
            // The falloff's line, one scale either side of the line itself.
            m.knotX = {-c.scale, 0, c.weightOnLine * c.scale};
            m.knotY = {c.weightOnLine + 1, c.weightOnLine, 0};
        } else {
            m.origin = ToEngine(joint.pivot);
            m.insertion = ToEngine(joint.pivot + kRules.surfaceCarrierAxis);
        }
        carrierOf[j] = static_cast<int>(model.muscles.size());
        model.muscles.push_back(m);
    }
    return carrierOf;
}

void AddFaceMuscles(const RigInput& in, bool straight, Authoring::ModelDesc& model) {
    for (const MusclePlacement& placement : in.muscles) {
        Authoring::MuscleDesc m;
        m.name = placement.name;
        m.origin = ToEngine(placement.origin);
        m.insertion = ToEngine(placement.insertion);
        if (straight) StraightFalloff(placement, m.knotX, m.knotY);
        model.muscles.push_back(m);
    }
}

// Whether the muscle may move vertex v at all: its half of the face, its
// side of the jaw.
bool MayMove(const RigInput& in, const MusclePlacement& placement, std::size_t v) {
    const ReachRules& r = kRules.reach;
    if (!in.face[v] || in.isStatic[v]) return false;
    const V3 p = in.positions[v];
    if (placement.side > 0 && p.y < in.midline - r.midlineSlack) return false;
    if (placement.side < 0 && p.y > in.midline + r.midlineSlack) return false;
    // A muscle drags what it moves along with its joint, so a jaw muscle
    // keeps off the vertices that stay with the head, and a head muscle off
    // those that go with the jaw.
    if (placement.jawSide > 0 && in.jawShare[v] < r.jawFollows) return false;
    if (placement.jawSide < 0 && in.jawShare[v] >= r.jawFollows) return false;
    if (placement.joint == in.jaw && in.jawShare[v] <= 0) return false;
    return true;
}

// A lid muscle takes every moving vertex of its lid at full weight.
void LidCandidates(const RigInput& in, const MusclePlacement& placement, int index,
                   std::vector<std::vector<Candidate>>& candidates) {
    for (std::size_t v = 0; v < in.positions.size(); ++v)
        if (in.lidOf[v] == placement.lidSide && !in.isStatic[v])
            candidates[v].push_back({{index, in.lidParam[v][static_cast<std::size_t>(placement.lidAxis)], 1.0f}, 1.0f});
}

// The engine's own curve predicts the weight it computes at load from the
// distance to the muscle's line. Surface (graph given): only where the way
// along the surface from the insertion is not much longer than the way
// straight there, so that skin close through the air but far over the
// surface (the other lip of a closed mouth) stays still.
void MuscleCandidates(const RigInput& in, const MusclePlacement& placement, int index, const SurfaceGraph* graph,
                      std::vector<std::vector<Candidate>>& candidates) {
    const ReachRules& r = kRules.reach;
    const bool straight = graph == nullptr;
    std::vector<float> xs, ys, along;
    StraightFalloff(placement, xs, ys);
    const Authoring::FalloffCurve curve(xs, ys);
    const V3 axis = placement.insertion - placement.origin;
    const float axis2 = std::max(r.minAxis2, Dot(axis, axis));
    V3 start;
    if (!straight) {
        const std::int64_t nearest = graph->NearestWhere(placement.insertion, [&](std::size_t v) { return in.face[v] && !in.isStatic[v]; });
        if (nearest < 0) return;
        start = in.positions[static_cast<std::size_t>(nearest)];
        along = graph->Distances({static_cast<std::uint32_t>(nearest)},
                                 r.detour * (std::sqrt(axis2) + xs.back()) + r.detourSlack * placement.reach);
    }
    for (std::size_t v = 0; v < in.positions.size(); ++v) {
        if (!MayMove(in, placement, v)) continue;
        const V3 p = in.positions[v];
        if (!straight && !(along[v] <= r.detour * Length(p - start) + r.detourSlack * placement.reach)) continue;
        const float param = std::clamp(Dot(p - placement.origin, axis) / axis2, r.minParam, 1.0f);
        const float d = Length(p - (placement.origin + axis * param));
        if (d >= xs.back()) continue;
        const float w = std::clamp(curve(d), 0.0f, 1.0f);
        // The engine blends a vertex's joints by all its influences'
        // weights, a facial muscle's counting for the joint that carries it.
        // A vertex beyond a muscle's origin (its spot held at minParam)
        // takes a full weight with hardly any pull, so a cut on weight times
        // parameter would drop a large share of the blend between two
        // neighbours and fold the skin when the joint turns (below a mouth
        // corner as the jaw opens). So an influence is cut on its weight
        // alone.
        if (w < r.minStrength) continue;
        candidates[v].push_back({{index, param, straight ? 1.0f : w}, w * w * param});
    }
}

// Per vertex, every facial muscle that reaches it; the first facial muscle
// is model muscle firstFace.
std::vector<std::vector<Candidate>> FaceCandidates(const RigInput& in, bool straight, int firstFace) {
    std::unique_ptr<SurfaceGraph> graph;
    if (!straight) graph = std::make_unique<SurfaceGraph>(in.positions, in.triangles);
    std::vector<std::vector<Candidate>> candidates(in.positions.size());
    for (std::size_t m = 0; m < in.muscles.size(); ++m) {
        const MusclePlacement& placement = in.muscles[m];
        const int index = firstFace + static_cast<int>(m);
        if (placement.lidSide != 0)
            LidCandidates(in, placement, index, candidates);
        else
            MuscleCandidates(in, placement, index, graph.get(), candidates);
    }
    return candidates;
}

// Each vertex: static, or skinned by its joints' carriers and the strongest
// facial muscles that reach it (static after all when nothing does).
void AddVertices(const RigInput& in, bool straight, const std::vector<int>& carrierOf,
                 std::vector<std::vector<Candidate>>& candidates, Authoring::ModelDesc& model) {
    for (std::size_t v = 0; v < in.positions.size(); ++v) {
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
}

void AddJoints(const RigInput& in, const std::vector<int>& carrierOf, int firstFace, Authoring::ModelDesc& model) {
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
}

// Sets a host can use to find the parts.
void AddVertexSets(const RigInput& in, Authoring::ModelDesc& model) {
    model.vertexSets = in.sets;
    auto set = [&](const std::string& name, auto member) {
        Authoring::VertexSetDesc s{name, false, {}};
        for (std::size_t v = 0; v < in.positions.size(); ++v)
            if (member(v)) s.members.push_back(static_cast<std::uint32_t>(v));
        model.vertexSets.push_back(s);
    };
    set("Shoulders", [&](std::size_t v) { return in.isStatic[v]; });
    for (std::size_t j = 0; j < in.joints.size(); ++j) {
        const int tag = in.joints[j].tag;
        if (tag != kLeftEyeTag && tag != kRightEyeTag) continue;
        set(tag == kLeftEyeTag ? "Eye_L" : "Eye_R", [&](std::size_t v) {
            const auto& w = in.jointWeights[v];
            return !in.isStatic[v] && w.size() == 1 && w[0].first == static_cast<int>(j) && w[0].second >= 1;
        });
    }
    set("Jaw", [&](std::size_t v) { return !in.isStatic[v] && in.jawShare[v] >= kRules.reach.jawFollows; });
}

}  // namespace

Authoring::ModelDesc BuildRig(const RigInput& in) {
    const bool straight = in.falloff == Falloff::Straight;
    Authoring::ModelDesc model;
    model.falloffCurves = straight;  // falloff curves, or weights written
    model.storedWeights = !straight;
    const std::vector<int> carrierOf = AddCarriers(in, straight, model);
    const int firstFace = static_cast<int>(model.muscles.size());
    AddFaceMuscles(in, straight, model);
    std::vector<std::vector<Candidate>> candidates = FaceCandidates(in, straight, firstFace);
    AddVertices(in, straight, carrierOf, candidates, model);
    AddJoints(in, carrierOf, firstFace, model);
    AddVertexSets(in, model);
    return model;
}

}  // namespace Tavora::Tool::RigKit
