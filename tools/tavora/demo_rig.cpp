// The demo head's rig: the carrier muscles that make the skin follow the
// joints, the facial muscles and their influences, the joint hierarchy.
#include <algorithm>
#include <cmath>

#include "demo_head_parts.h"
#include "math/spline_cub.h"

namespace Tavora::Tool::DemoParts {

namespace {

// Face muscles reach out from their line and fade; lids move as a whole.
void FaceFalloff(const FaceMuscle& fm, std::vector<float>& xs, std::vector<float>& ys) {
    const float r = fm.reach;
    if (fm.lid) {
        xs = {0, r, 2 * r, 3 * r};
        ys = {1, 1, 1, 0};
    } else {
        xs = {0, 0.3f * r, 0.65f * r, r, 1.4f * r};
        ys = {1, 0.93f, 0.45f, 0, 0};
    }
}


// Facial muscles per vertex: round the mouth corners five overlap.
constexpr std::size_t kMaxFaceInfluences = 5;

Math3D::Matrix43 Translation(V3 t) { return {{1, 0, 0, 0, 1, 0, 0, 0, 1, t.x, t.y, t.z}}; }

struct CarrierSet {
    int neck, head, jaw, leftEye, rightEye;
};

// The influence on a carrier that gives weight w (0 < w <= 1) to a vertex
// at p: the spot on the line at distance 150 - 100 w from it.
Influence CarrierInfluence(int muscle, V3 p, float w) {
    const float h = std::hypot(p.x, p.y);
    const float d = std::max(h, (1.5f - w) * kCarrierScale);
    const float along = std::sqrt(std::max(0.0f, d * d - h * h));
    const float z = p.z + along;
    return {muscle, (z + kCarrierHalfLength) / (2 * kCarrierHalfLength)};
}

}  // namespace

std::vector<FaceMuscle> FaceMuscles() {
    std::vector<FaceMuscle> muscles;
    auto pair = [&](const std::string& name, V3 origin, V3 insertion, Owner owner, float reach, float region,
                    int jawSide) {
        muscles.push_back({name + "_L", origin, insertion, owner, reach, region, +1, jawSide});
        muscles.push_back({name + "_R", Mirror(origin), Mirror(insertion), owner, reach, region, -1, jawSide});
    };
    // The muscles at the mouth's corners are short, so that a full pull
    // moves a corner by about a centimetre, and reach wide, so that the
    // skin round the corner follows it smoothly instead of in a spike.
    auto toward = [](V3 origin, V3 insertion, float keep) { return insertion + (origin - insertion) * keep; };
    pair("Frontalis", {6.0f, 3.0f, 11.5f}, {8.3f, 3.0f, 5.0f}, Owner::Head, 2.6f, 3.6f, -1);
    pair("Corrugator", {9.2f, 0.3f, 3.3f}, {8.5f, 1.9f, 4.9f}, Owner::Head, 1.6f, 2.2f, -1);
    pair("Zygomatic", toward({6.2f, 5.4f, 0.2f}, {8.4f, 2.45f, -4.2f}, 0.55f), {8.4f, 2.45f, -4.2f}, Owner::Head, 2.6f,
         4.0f, 0);
    pair("Depressor", toward({7.2f, 3.2f, -8.2f}, {8.4f, 2.45f, -4.3f}, 0.45f), {8.4f, 2.45f, -4.3f}, Owner::Jaw, 2.4f,
         3.4f, 0);
    pair("Levator", {8.8f, 1.5f, -1.4f}, {9.2f, 1.0f, -3.7f}, Owner::Head, 1.2f, 1.6f, -1);
    pair("Risorius", toward({5.4f, 6.6f, -4.4f}, {8.4f, 2.45f, -4.2f}, 0.6f), {8.4f, 2.45f, -4.2f}, Owner::Head, 2.4f,
         3.6f, 0);
    // The lip rings act across the middle too (side 0): cut off there, the
    // two halves would pull the middle twice as far as its neighbours.
    muscles.push_back({"Orbicularis_UL", {11.0f, 0.2f, -4.0f}, {9.3f, 1.4f, -3.8f}, Owner::Head, 2.2f, 3.2f, 0, -1});
    muscles.push_back({"Orbicularis_UR", {11.0f, -0.2f, -4.0f}, {9.3f, -1.4f, -3.8f}, Owner::Head, 2.2f, 3.2f, 0, -1});
    muscles.push_back({"Orbicularis_LL", {11.0f, 0.2f, -4.4f}, {9.2f, 1.4f, -4.7f}, Owner::Jaw, 2.2f, 3.2f, 0, +1});
    muscles.push_back({"Orbicularis_LR", {11.0f, -0.2f, -4.4f}, {9.2f, -1.4f, -4.7f}, Owner::Jaw, 2.2f, 3.2f, 0, +1});
    muscles.push_back({"LowerLip", {8.4f, 0, -7.2f}, {9.3f, 0, -4.8f}, Owner::Jaw, 1.8f, 2.4f, 0, +1});
    // A blink closes the upper lid with two muscles at right angles: one
    // pulls it down by the height of the eye opening, one pushes it forward
    // so that it slides over the eyeball instead of through it.
    const V3 edge = kEyeCentre + V3{kLidRadius * std::cos(kLidEdge), 0, kLidRadius * std::sin(kLidEdge)};
    const V3 below = edge - V3{0, 0, kLidDrop};
    const V3 ahead = kEyeCentre + V3{kLidPush, 0, 0};
    muscles.push_back({"Lid_L", below, edge, Owner::Head, 3.0f, 0, +1, 0, true, 0});
    muscles.push_back({"Lid_R", Mirror(below), Mirror(edge), Owner::Head, 3.0f, 0, -1, 0, true, 0});
    muscles.push_back({"LidPush_L", ahead, kEyeCentre, Owner::Head, 3.0f, 0, +1, 0, true, 1});
    muscles.push_back({"LidPush_R", Mirror(ahead), Mirror(kEyeCentre), Owner::Head, 3.0f, 0, -1, 0, true, 1});
    return muscles;
}


void Rig(Builder& b, const std::vector<FaceMuscle>& face, ModelKit::ModelDesc& model) {
    CarrierSet carriers{};
    // Muscles: carriers first, then the face.
    auto carrier = [&](const std::string& name) {
        ModelKit::MuscleDesc m;
        m.name = name;
        m.origin = {0, 0, -kCarrierHalfLength};
        m.insertion = {0, 0, kCarrierHalfLength};
        m.knotX = {-kCarrierScale, 0, 1.5f * kCarrierScale};
        m.knotY = {2.5f, 1.5f, 0};
        model.muscles.push_back(m);
        return static_cast<int>(model.muscles.size() - 1);
    };
    carriers.neck = carrier("Skin_Neck");
    carriers.head = carrier("Skin_Head");
    carriers.jaw = carrier("Skin_Jaw");
    carriers.leftEye = carrier("Eyeball_L");
    carriers.rightEye = carrier("Eyeball_R");
    const int firstFace = static_cast<int>(model.muscles.size());
    for (const FaceMuscle& fm : face) {
        ModelKit::MuscleDesc m;
        m.name = fm.name;
        m.origin = {fm.origin.x, fm.origin.y, fm.origin.z};
        m.insertion = {fm.insertion.x, fm.insertion.y, fm.insertion.z};
        FaceFalloff(fm, m.knotX, m.knotY);
        model.muscles.push_back(m);
    }

    for (std::size_t v = 0; v < b.positions.size(); ++v) {
        if (b.isStatic[v]) continue;
        const V3 p = b.positions[v];
        auto& list = b.influences[v];
        switch (b.rigid[v]) {
            case Owner::Neck: list.push_back(CarrierInfluence(carriers.neck, p, 1)); break;
            case Owner::Head: list.push_back(CarrierInfluence(carriers.head, p, 1)); break;
            case Owner::Jaw: list.push_back(CarrierInfluence(carriers.jaw, p, 1)); break;
            case Owner::LeftEye: list.push_back(CarrierInfluence(carriers.leftEye, p, 1)); break;
            case Owner::RightEye: list.push_back(CarrierInfluence(carriers.rightEye, p, 1)); break;
            case Owner::None: {
                const float s = b.jawShare[v];
                if (s < 0.99f) list.push_back(CarrierInfluence(carriers.head, p, 1 - s));
                if (s > 0.01f) list.push_back(CarrierInfluence(carriers.jaw, p, s));
                break;
            }
        }

        // Facial muscles: the three strongest that reach the vertex.
        struct Candidate {
            Influence influence;
            float strength;
        };
        std::vector<Candidate> candidates;
        for (std::size_t m = 0; m < face.size(); ++m) {
            const FaceMuscle& fm = face[m];
            const int index = firstFace + static_cast<int>(m);
            if (fm.lid) {
                if (b.lidOf[v] == fm.side) candidates.push_back({{index, b.lidParam[v][fm.lidAxis]}, 1.0f});
                continue;
            }
            if (!b.face[v]) continue;
            if (fm.side > 0 && p.y < -0.01f) continue;
            if (fm.side < 0 && p.y > 0.01f) continue;
            const float s = b.jawShare[v];
            // A muscle drags what it moves along with its joint, so a jaw
            // muscle keeps off the vertices that stay with the head, and a head
            // muscle off those that go with the jaw.
            if (fm.jawSide > 0 && s < 0.5f) continue;
            if (fm.jawSide < 0 && s >= 0.5f) continue;
            if (fm.owner == Owner::Jaw && s <= 0) continue;  // pure head: the jaw's muscles would drag it
            const V3 axis = fm.insertion - fm.origin;
            const float param = std::clamp(Dot(p - fm.origin, axis) / Dot(axis, axis), 0.05f, 1.0f);
            std::vector<float> xs, ys;
            FaceFalloff(fm, xs, ys);
            const float d = Length(p - (fm.origin + axis * param));
            if (d >= xs.back()) continue;
            // The engine's own curve predicts the weight it will compute at load.
            const SplineCub falloff(xs.data(), ys.data(), static_cast<int>(xs.size()));
            const float w = std::clamp(falloff.Evaluate(d), 0.0f, 1.0f);
            if (w * param < 0.02f) continue;
            candidates.push_back({{index, param}, w * w * param});
        }
        std::sort(candidates.begin(), candidates.end(),
                  [](const Candidate& a, const Candidate& c) { return a.strength > c.strength; });
        for (std::size_t i = 0; i < candidates.size() && i < kMaxFaceInfluences; ++i) list.push_back(candidates[i].influence);
    }

    for (std::size_t v = 0; v < b.positions.size(); ++v) {
        const Math3D::Vec3 p{b.positions[v].x, b.positions[v].y, b.positions[v].z};
        if (b.isStatic[v]) {
            model.staticVertices.push_back({static_cast<std::int32_t>(v), p});
            continue;
        }
        ModelKit::SkinVertexDesc skin;
        skin.output = static_cast<std::int32_t>(v);
        skin.rest = p;
        for (const Influence& i : b.influences[v]) skin.influences.push_back({i.muscle, i.param, 1.0f});
        model.skinVertices.push_back(skin);
    }

    // Joints: the neck root carries the neck, the head everything above it.
    std::vector<std::int32_t> headMuscles{carriers.head}, jawMuscles{carriers.jaw};
    for (std::size_t m = 0; m < face.size(); ++m)
        (face[m].owner == Owner::Jaw ? jawMuscles : headMuscles).push_back(firstFace + static_cast<int>(m));
    auto joint = [&](const char* name, std::int32_t parent, V3 pivot, std::int32_t tag, std::vector<std::int32_t> muscles) {
        ModelKit::JointDesc j;
        j.name = name;
        j.parent = parent;
        j.frame = Translation(pivot);
        j.inverseFrame = Translation(pivot * -1);
        j.tag = tag;
        j.muscles = std::move(muscles);
        model.joints.push_back(j);
    };
    joint(kNeckJoint, -1, kNeckRootPivot, 4, {carriers.neck});
    joint(kHeadJoint, 0, kHeadPivot, 3, headMuscles);
    joint(kJawJoint, 1, kJawPivot, 0, jawMuscles);
    joint(kLeftEyeJoint, 1, kEyeCentre, 1, {carriers.leftEye});
    joint(kRightEyeJoint, 1, Mirror(kEyeCentre), 2, {carriers.rightEye});

    // Sets a host can use to find the parts.
    auto set = [&](const std::string& name, auto predicate) {
        ModelKit::VertexSetDesc s{name, false, {}, {}};
        for (std::size_t v = 0; v < b.positions.size(); ++v)
            if (predicate(v)) s.members.push_back(static_cast<std::uint32_t>(v));
        model.vertexSets.push_back(s);
    };
    set("Shoulders", [&](std::size_t v) { return b.isStatic[v]; });
    set("Eye_L", [&](std::size_t v) { return b.rigid[v] == Owner::LeftEye; });
    set("Eye_R", [&](std::size_t v) { return b.rigid[v] == Owner::RightEye; });
    set("Jaw", [&](std::size_t v) { return !b.isStatic[v] && b.jawShare[v] >= 0.5f; });
}


}  // namespace Tavora::Tool::DemoParts
