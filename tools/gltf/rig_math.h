// Model space to glTF space for the rig. The transforms themselves
// (Affine, Quat) and the engine conversions are in common/vec.h.
#pragma once

#include "common/vec.h"

namespace Tavora::Tool {

// Model space (centimetres; x forward, y left, z up) to glTF space
// (metres; x left, y up, z forward): a cyclic permutation and a scale.
inline constexpr float kMetresPerUnit = 0.01f;
inline V3 ToGltf(V3 p) { return V3{p.y, p.z, p.x} * kMetresPerUnit; }
inline V3 ToGltfDirection(V3 d) { return V3{d.y, d.z, d.x}; }

// A model-space transform in glTF space: conjugating by the permutation P
// (glTF axis k is model axis perm[k]) gives P m P^T; the translation scales
// to metres.
inline Affine ToGltf(const Affine& a) {
    const int perm[3] = {1, 2, 0};
    Affine r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[perm[i]][perm[j]];
    r.t = ToGltf(a.t);
    return r;
}

// An engine joint matrix (16 floats, model space) as an Affine of glTF space.
inline Affine GltfFromEngine(const float* e) { return ToGltf(FromEngine4x4(e)); }

}  // namespace Tavora::Tool
