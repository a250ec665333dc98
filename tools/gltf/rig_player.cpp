/*
 * Skins vertices with matrices kept from the last posed frame, so Pose or Evaluate must run before
 * Skin and SkinDirection give that frame's results.
 */
#include "gltf/rig_player.h"

namespace Tavora::Tool {

RigPlayer::RigPlayer(const Rig& rig) : rig_(rig) {
    for (const RigJoint& j : rig.joints) inverseBind_.push_back(RigidInverse(j.restGlobal));
    skin_.resize(rig.joints.size());
}

void RigPlayer::Pose(const RigFrame& frame) {
    std::vector<Affine> global(rig_.joints.size());
    // The frame has no entry for root joint 0, so joint 3 reads translations[2] and rotations[2].
    for (std::size_t j = 1; j < rig_.joints.size(); ++j)
        global[j] = global[rig_.joints[j].parent] * FromTrs(frame.translations[j - 1], frame.rotations[j - 1]);
    // A joint whose global equals its restGlobal gives the identity here, leaving its vertices at
    // their bind positions.
    for (std::size_t j = 0; j < rig_.joints.size(); ++j) skin_[j] = global[j] * inverseBind_[j];
}

V3 RigPlayer::Skin(int v, V3 p) const {
    V3 out;
    for (int k = 0; k < 4; ++k) {
        const float w = rig_.skinWeights[v][k];
        if (w != 0) out += skin_[rig_.skinJoints[v][k]].Apply(p) * w;
    }
    return out;
}

// Leaves out the translation, so Skin(v, p + d) equals Skin(v, p) + SkinDirection(v, d) when v's
// weights stay the same; RefineWeights relies on this linearity.
V3 RigPlayer::SkinDirection(int v, V3 d) const {
    V3 out;
    for (int k = 0; k < 4; ++k) {
        const float w = rig_.skinWeights[v][k];
        if (w != 0) out += skin_[rig_.skinJoints[v][k]].Linear(d) * w;
    }
    return out;
}

void RigPlayer::Evaluate(const RigFrame& frame, std::vector<V3>& out) {
    Pose(frame);
    // Restarts from rest on each call, otherwise the previous frame's displacements would pile up.
    morphed_ = rig_.rest;
    for (std::size_t k = 0; k < rig_.targets.size(); ++k) {
        const float w = frame.weights[k];
        if (w == 0) continue;
        const RigTarget& target = rig_.targets[k];
        for (std::size_t i = 0; i < target.vertices.size(); ++i) morphed_[target.vertices[i]] += target.positions[i] * w;
    }
    out.resize(morphed_.size());
    for (std::size_t v = 0; v < morphed_.size(); ++v) out[v] = Skin(static_cast<int>(v), morphed_[v]);
}

}  // namespace Tavora::Tool
