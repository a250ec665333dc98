// The demo head's rig: its facial muscles, the joint hierarchy and the
// description the rig builder turns into carriers, influences and sets.
#include <cmath>

#include "demo/demo_head_parts.h"

namespace Tavora::Tool::DemoParts {

std::vector<FaceMuscle> FaceMuscles() {
    std::vector<FaceMuscle> muscles;
    auto pair = [&](const std::string& name, V3 origin, V3 insertion, Owner owner, float reach, int jawSide) {
        muscles.push_back({name + "_L", origin, insertion, owner, reach, +1, jawSide});
        muscles.push_back({name + "_R", Mirror(origin), Mirror(insertion), owner, reach, -1, jawSide});
    };
    // The muscles at the mouth's corners are short, so that a full pull
    // moves a corner by about a centimetre, and reach wide, so that the
    // skin round the corner follows it smoothly instead of in a spike.
    auto toward = [](V3 origin, V3 insertion, float keep) { return insertion + (origin - insertion) * keep; };
    pair("Frontalis", {6.0f, 3.0f, 11.5f}, {8.3f, 3.0f, 5.0f}, Owner::Head, 2.6f, -1);
    pair("Corrugator", {9.2f, 0.3f, 3.3f}, {8.5f, 1.9f, 4.9f}, Owner::Head, 1.6f, -1);
    pair("Zygomatic", toward({6.2f, 5.4f, 0.2f}, {8.4f, 2.45f, -4.2f}, 0.55f), {8.4f, 2.45f, -4.2f}, Owner::Head, 2.6f, 0);
    pair("Depressor", toward({7.2f, 3.2f, -8.2f}, {8.4f, 2.45f, -4.3f}, 0.45f), {8.4f, 2.45f, -4.3f}, Owner::Jaw, 2.4f, 0);
    pair("Levator", {8.8f, 1.5f, -1.4f}, {9.2f, 1.0f, -3.7f}, Owner::Head, 1.2f, -1);
    pair("Risorius", toward({5.4f, 6.6f, -4.4f}, {8.4f, 2.45f, -4.2f}, 0.6f), {8.4f, 2.45f, -4.2f}, Owner::Head, 2.4f, 0);
    // The lip rings act across the middle too (side 0): cut off there, the
    // two halves would pull the middle twice as far as its neighbours.
    muscles.push_back({"Orbicularis_UL", {11.0f, 0.2f, -4.0f}, {9.3f, 1.4f, -3.8f}, Owner::Head, 2.2f, 0, -1});
    muscles.push_back({"Orbicularis_UR", {11.0f, -0.2f, -4.0f}, {9.3f, -1.4f, -3.8f}, Owner::Head, 2.2f, 0, -1});
    muscles.push_back({"Orbicularis_LL", {11.0f, 0.2f, -4.4f}, {9.2f, 1.4f, -4.7f}, Owner::Jaw, 2.2f, 0, +1});
    muscles.push_back({"Orbicularis_LR", {11.0f, -0.2f, -4.4f}, {9.2f, -1.4f, -4.7f}, Owner::Jaw, 2.2f, 0, +1});
    muscles.push_back({"LowerLip", {8.4f, 0, -7.2f}, {9.3f, 0, -4.8f}, Owner::Jaw, 1.8f, 0, +1});
    // A blink closes the upper lid with two muscles at right angles: one
    // pulls it down by the height of the eye opening, one pushes it forward
    // so that it slides over the eyeball instead of through it.
    const V3 edge = kEyeCentre + V3{kLidRadius * std::cos(kLidEdge), 0, kLidRadius * std::sin(kLidEdge)};
    const V3 below = edge - V3{0, 0, kLidDrop};
    const V3 ahead = kEyeCentre + V3{kLidPush, 0, 0};
    muscles.push_back({"Lid_L", below, edge, Owner::Head, 3.0f, +1, 0, true, 0});
    muscles.push_back({"Lid_R", Mirror(below), Mirror(edge), Owner::Head, 3.0f, -1, 0, true, 0});
    muscles.push_back({"LidPush_L", ahead, kEyeCentre, Owner::Head, 3.0f, +1, 0, true, 1});
    muscles.push_back({"LidPush_R", Mirror(ahead), Mirror(kEyeCentre), Owner::Head, 3.0f, -1, 0, true, 1});
    return muscles;
}


std::vector<RigKit::MusclePlacement> PlaceFaceMuscles(const std::vector<FaceMuscle>& face,
                                                    const std::function<V3(V3)>& place, float scale, int head,
                                                    int jaw) {
    std::vector<RigKit::MusclePlacement> out;
    for (const FaceMuscle& m : face) {
        RigKit::MusclePlacement placement;
        placement.name = m.name;
        placement.origin = place(m.origin);
        placement.insertion = place(m.insertion);
        placement.joint = m.owner == Owner::Jaw ? jaw : head;
        placement.reach = m.reach * scale;
        placement.side = m.side;
        placement.jawSide = m.jawSide;
        if (m.lid) {
            placement.lidSide = m.side;
            placement.lidAxis = m.lidAxis;
        }
        out.push_back(placement);
    }
    return out;
}

Authoring::ModelDesc Rig(const Builder& b, const std::vector<FaceMuscle>& face, std::vector<Authoring::VertexSetDesc> sets) {
    enum { kNeck, kHead, kJaw, kLeftEye, kRightEye };
    RigKit::RigInput in;
    in.positions = b.positions;
    for (const auto& t : b.topology.triangles) in.triangles.push_back(t.v);
    // The neck root carries the neck, the head everything above it.
    in.joints = {{kNeckJoint, -1, kNeckRootPivot, 4, "Skin_Neck"},
                 {kHeadJoint, kNeck, kHeadPivot, 3, "Skin_Head"},
                 {kJawJoint, kHead, kJawPivot, 0, "Skin_Jaw"},
                 {kLeftEyeJoint, kHead, kEyeCentre, 1, "Eyeball_L"},
                 {kRightEyeJoint, kHead, Mirror(kEyeCentre), 2, "Eyeball_R"}};
    for (std::size_t v = 0; v < b.positions.size(); ++v) {
        auto& w = in.jointWeights.emplace_back();
        switch (b.rigid[v]) {
            case Owner::Neck: w = {{kNeck, 1.0f}}; break;
            case Owner::Head: w = {{kHead, 1.0f}}; break;
            case Owner::Jaw: w = {{kJaw, 1.0f}}; break;
            case Owner::LeftEye: w = {{kLeftEye, 1.0f}}; break;
            case Owner::RightEye: w = {{kRightEye, 1.0f}}; break;
            case Owner::None: {
                const float s = b.jawShare[v];
                if (s < 0.99f) w.push_back({kHead, 1 - s});
                if (s > 0.01f) w.push_back({kJaw, s});
                break;
            }
        }
    }
    in.isStatic = b.isStatic;
    in.face = b.face;
    in.jawShare = b.jawShare;
    in.lidOf = b.lidOf;
    in.lidParam = b.lidParam;
    in.muscles = PlaceFaceMuscles(face, [](V3 p) { return p; }, 1, kHead, kJaw);
    in.midline = 0;
    in.jaw = kJaw;
    // Round the mouth corners five muscles overlap.
    in.falloff = RigKit::Falloff::Straight;
    in.faceInfluences = 5;
    in.sets = std::move(sets);
    return RigKit::BuildRig(in);
}

}  // namespace Tavora::Tool::DemoParts
