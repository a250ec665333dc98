// Plays a rig on the CPU the way a glTF viewer does: node transforms from
// translation and rotation, skin matrices from the joints' globals and
// inverse bind matrices, morph targets added before skinning.
#pragma once

#include <vector>

#include "gltf/rig.h"

namespace Tavora::Tool {

class RigPlayer {
public:
    explicit RigPlayer(const Rig& rig);

    // Sets the joints to a frame's transforms.
    void Pose(const RigFrame& frame);
    // Vertex v at bind-space position p, skinned.
    V3 Skin(int v, V3 p) const;
    // The linear part of vertex v's skin applied to a displacement d.
    V3 SkinDirection(int v, V3 d) const;
    // Every vertex of a frame: targets at the frame's weights, then the skin.
    void Evaluate(const RigFrame& frame, std::vector<V3>& out);

private:
    const Rig& rig_;
    std::vector<Affine> inverseBind_, skin_;
    std::vector<V3> morphed_;
};

}  // namespace Tavora::Tool
