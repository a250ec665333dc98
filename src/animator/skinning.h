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
// Built with designated initializers; a field left out is null, 0 or false.
struct FrameInputs {
    const Math3D::Matrix43* worlds = nullptr;      // per joint
    const Math3D::Vec3* pulls = nullptr;           // per muscle
    const Math3D::Vec3* inversePulls = nullptr;    // per muscle
    // |pull(a) . inversePull(b)| at [2 * (a * muscleCount + b)] and again at
    // [2 * (b * muscleCount + a) + 1], so that one entry holds both products
    // of a pair; or null: SkinPosition forms the products itself.
    const float* damping = nullptr;
    int muscleCount = 0;
    const MuscleInfluence* influences = nullptr;   // the model's pool
    const JointWeight* jointWeights = nullptr;     // the model's pool
    bool playback = false;                         // pruned model: no negligible influences
};

// |pull(a) . inversePull(b)|: how much muscle a pulls along muscle b.
inline float DampingProduct(const FrameInputs& in, int a, int b) {
    return std::fabs(Math3D::Dot(in.pulls[a], in.inversePulls[b]));
}

// The integer nearest to x, ties to even, for 0 <= x < 2^22: adding 1.5 * 2^23
// leaves no fraction bits, so the float addition itself rounds (in the
// default rounding mode). Unlike lrint this needs no library call, which in
// the vertex loop would force every live register to be saved around it.
inline int RoundHalfEven(float x) {
    constexpr float kShift = 12582912.0f;
    return static_cast<int>((x + kShift) - kShift);
}

// e^o for the damping exponent o, from the table; 0 below -4.97. A value
// that is not a number attenuates fully. A positive o, which only a negative
// strength can give, is treated as 0 (no attenuation).
inline float Attenuation(float o) {
    if (!(o > -4.97f)) return 0.0f;
    if (o >= 0.0f) return kAttenuation[0];
    const int q = RoundHalfEven(-80.0f * o);  // 0 .. 398
    return kAttenuation[q < kAttenuationSize ? q : kAttenuationSize - 1];
}

template <bool kDampingTable>
inline Math3D::Vec3 SkinPositionWith(const SkinVertex& v, const FrameInputs& in) {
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
        const int mi = inf[i].muscleIndex;
        float s = 0.0f;
        for (int k = 0; k < n; ++k) {
            if (k == i) continue;
            const int mk = inf[k].muscleIndex;
            const float d = kDampingTable ? in.damping[2 * (mk * in.muscleCount + mi)] : DampingProduct(in, mk, mi);
            s += inf[k].strength * d;
        }
        const float o = s * inf[i].inverseStrength * v.decay;
        p += in.pulls[mi] * (Attenuation(o) * inf[i].weight * inf[i].param);
    }
    return p;
}

// The position of v in this frame.
inline Math3D::Vec3 SkinPosition(const SkinVertex& v, const FrameInputs& in) {
    return in.damping != nullptr ? SkinPositionWith<true>(v, in) : SkinPositionWith<false>(v, in);
}

}  // namespace Tavora
