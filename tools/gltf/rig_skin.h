// The rig's skin, found by probing the engine: poses of random angles on
// every joint, the engine's vertices and its joints' world transforms, and
// per vertex the skin weights that reproduce them. A vertex that no skin
// weights reproduce (the neck the neck zones rebuild) gets instead the
// linear form of its motion in the joints' transforms: p - r =
// sum_j (R_j - I) g_j + h_j t_j, which corrective targets carry.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gltf/rig_math.h"
#include "tavora/tavora.h"

namespace Tavora::Tool {

struct SkinFitRules {
    int probePoses = 16;              // poses of random angles on every joint at once
    float probeAngle = 0.6f;          // radians, the largest probe angle
    std::uint32_t seed = 12345;       // of the probe angles
    V3 aloneAngles{0.5f, -0.4f, 0.3f};  // radians: each joint turned alone, to see what it moves
    float linearTolerance = 2e-6f;    // metres: a vertex within this of a skin fit is skinned
    double smallestWeight = 1e-5;     // smaller skin weights are left out
};

struct SkinFit {
    std::vector<std::array<std::uint8_t, 4>> joints;  // rig joints: 0 the root, engine joint j is j + 1
    std::vector<std::array<float, 4>> weights;
    std::vector<int> correctiveVertices;              // skinned to the root alone
    std::vector<std::vector<double>> correctiveFits;  // per such vertex, g (3) and h of every engine joint
    std::vector<std::vector<Affine>> world;           // per probe pose, every engine joint's world transform
};

// With the animator at rest; leaves it at rest.
SkinFit FitSkin(IAnimator& animator, const std::vector<V3>& rest, const SkinFitRules& rules = {});

// The engine's vertices in glTF space.
void ComputeGltf(IAnimator& animator, std::vector<float>& buffer, std::vector<V3>& out);
// Channels cleared and every joint at zero angles.
void RestJoints(IAnimator& animator);
// Solves the symmetric system a x = b of n unknowns, with a small ridge so
// that unknowns the data does not determine stay at 0.
std::vector<double> SolveRidge(std::vector<double> a, std::vector<double> b, int n);

}  // namespace Tavora::Tool
