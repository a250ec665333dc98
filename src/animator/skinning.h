// The position of one skin vertex in the current frame: linear blend
// skinning over its joint groups plus each muscle's pull, damped where
// several muscles pull the vertex the same way.
#pragma once

#include <cmath>

#include "animator/attenuation_table.h"
#include "math/math3d_ops.h"
#include "model/model.h"

namespace Tavora {

// Per-frame values the vertex loop reads, gathered into contiguous arrays.
struct FrameInputs {
    const Math3D::Matrix43* worlds;      // per joint
    const Math3D::Vec3* pulls;           // per muscle
    const Math3D::Vec3* inversePulls;    // per muscle
    const MuscleInfluence* influences;   // the model's pool
    const JointWeight* jointWeights;     // the model's pool
    bool playback;                       // pruned model: no negligible influences
};

// e^o for the damping exponent o, from the table; 0 below -4.97. A value
// that is not a number attenuates fully. A positive o, which only a negative
// strength can give, is treated as 0 (no attenuation).
inline float Attenuation(float o) {
    if (!(o > -4.97f)) return 0.0f;
    long q = std::lrint(-80.0f * o);  // nearest, ties to even
    if (q < 0) q = 0;
    if (q >= kAttenuationSize) q = kAttenuationSize - 1;
    return kAttenuation[q];
}

inline Math3D::Vec3 SkinPosition(const SkinVertex& v, const FrameInputs& in) {
    using namespace Math3D;
    const MuscleInfluence* inf = in.influences + v.firstInfluence;
    const int n = v.influenceCount;
    const Vec3 r = v.rest;

    if (n == 1) {
        Vec3 p = r;
        if (v.jointGroupCount > 0) {
            const int j = in.jointWeights[v.firstJointWeight].jointIndex;
            if (j >= 0) p = TransformPoint(r, in.worlds[j]);
        }
        return p + in.pulls[inf[0].muscleIndex] * (inf[0].weight * inf[0].param);
    }

    Vec3 p{0, 0, 0};
    if (!in.playback && v.weightSum <= kEpsilon) {
        p = r;
    } else {
        const JointWeight* jw = in.jointWeights + v.firstJointWeight;
        for (int g = 0; g < v.jointGroupCount; ++g) {
            const Vec3 q = jw[g].jointIndex >= 0 ? TransformPoint(r, in.worlds[jw[g].jointIndex]) : r;
            p += q * jw[g].weight;
        }
    }

    for (int i = 0; i < n; ++i) {
        if (!in.playback && inf[i].strength <= kEpsilon) continue;
        const Vec3 inverse = in.inversePulls[inf[i].muscleIndex];
        float s = 0.0f;
        for (int k = 0; k < n; ++k) {
            if (k == i) continue;
            s += inf[k].strength * std::fabs(Dot(in.pulls[inf[k].muscleIndex], inverse));
        }
        const float o = s * inf[i].inverseStrength * v.decay;
        p += in.pulls[inf[i].muscleIndex] * (Attenuation(o) * inf[i].weight * inf[i].param);
    }
    return p;
}

}  // namespace Tavora
