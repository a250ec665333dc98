// The vertex kernels over the batched layout, written once for any lane
// width. Each translation unit that includes this header supplies a lanes
// type L (the vector types and the few operations that need instructions of
// their own) and instantiates RunKernels<L>; everything here has internal
// linkage, so code compiled for one instruction set is never linked in
// place of another's.
//
// Every lane computes what SkinPosition computes for its vertex, with the
// same float operations in the same order, so the damping exponent, and
// with it the attenuation table entry, is the same float whatever the width
// or the kind of batch; a coefficient is the table entry times the stored
// weight * param.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "animator/attenuation_table.h"
#include "animator/quad.h"
#include "animator/skin_layout.h"

namespace Tavora {
namespace {

// Attenuation for a vector of exponents. Clamping the scaled exponent to
// 0 .. 399 before rounding picks the entry Attenuation picks for every o it
// keeps (a positive o lands on entry 0), and keeps the index in range for
// the lanes the mask then zeroes (o <= -4.97, NaN).
template <class L>
inline typename L::V AttenuationOf(typename L::V o) {
    using V = typename L::V;
    const V x = L::MinOr(L::MaxOr(L::Splat(-80.0f) * o, L::Splat(0.0f)),
                         L::Splat(static_cast<float>(kAttenuationSize - 1)));
    const auto keep = o > L::Splat(-4.97f);
    const V a = L::Lookup(kAttenuation, L::RoundHalfEven(x));
    return keep ? a : L::Splat(0.0f);
}

// The position of pair (i, k), i < k, in the order the layout stores pairs.
constexpr int PairIndex(int n, int i, int k) { return i * (2 * n - i - 1) / 2 + (k - i - 1); }

// Each lane's coefficients: attenuation times weight * param. The damping
// sum adds the products in the order SkinPosition does; it starts from 0
// there, and x and 0 + x differ only in the sign of a zero, which picks the
// same entry. Uniform batches read each product once for all lanes, where
// it is used; general ones gather both products of a pair for every lane.
template <class L, int N, bool kUniform>
inline void Coefficients(const float* lane, const std::uint16_t* pair, const float* damping,
                         typename L::V (&c)[N]) {
    using V = typename L::V;
    constexpr int W = L::kWidth;
    if constexpr (N == 1) {
        c[0] = L::Load(lane);  // no damping with one influence
    } else {
        // The product that influence k adds to i's exponent.
        [[maybe_unused]] V gathered[N][N];
        if constexpr (!kUniform) {
#pragma GCC unroll 8
            for (int i = 0; i < N; ++i)
#pragma GCC unroll 8
                for (int k = i + 1; k < N; ++k) {
                    L::GatherPairs(damping, pair, gathered[i][k], gathered[k][i]);
                    pair += W;
                }
        }
        auto d = [&](int i, int k) {
            if constexpr (kUniform) {
                const int at = i < k ? PairIndex(N, i, k) : PairIndex(N, k, i);
                return L::Splat(damping[2 * static_cast<std::size_t>(pair[at]) + (i < k ? 0 : 1)]);
            } else {
                return gathered[i][k];
            }
        };
        const V decay = L::Load(lane + W * 3 * N);
#pragma GCC unroll 8
        for (int i = 0; i < N; ++i) {
            const int first = i == 0 ? 1 : 0;
            V s = L::Load(lane + W * first) * d(i, first);
#pragma GCC unroll 8
            for (int k = first + 1; k < N; ++k)
                if (k != i) s += L::Load(lane + W * k) * d(i, k);
            const V o = s * L::Load(lane + W * (N + i)) * decay;
            c[i] = AttenuationOf<L>(o) * L::Load(lane + W * (2 * N + i));
        }
    }
}

// The joint part of the batch, coordinate by coordinate: each group's world
// applied to the rest positions, times the group's weight (1 with one
// influence), summed. `matrix` holds one world offset per group (uniform
// batches) or one per lane and group; lanes of a general batch on
// different worlds gather the elements lane by lane first.
template <class L, int N, bool kUniform>
inline void JointPart(const float* rest, const std::int32_t* matrix, unsigned mixed, const float* weight, int groups,
                      const float* worlds, typename L::V& px, typename L::V& py, typename L::V& pz) {
    using V = typename L::V;
    constexpr int W = L::kWidth;
    const V x = L::Load(rest), y = L::Load(rest + W), z = L::Load(rest + 2 * W);
    alignas(32) float gathered[12 * W];
    px = py = pz = L::Splat(0.0f);
#pragma GCC unroll 2
    for (int g = 0; g < groups; ++g) {
        const float* m;
        if constexpr (kUniform) {
            m = worlds + matrix[g];
        } else {
            const std::int32_t* o = matrix + W * g;
            m = worlds + o[0];
            if (mixed & 1u << g) {
                // Element k of lane l's world to gathered[W * k + l], laid
                // out as a splatted world is.
                for (int k = 0; k < 12; ++k)
                    for (int l = 0; l < W; ++l) gathered[W * k + l] = worlds[o[l] + W * k];
                m = gathered;
            }
        }
        // TransformPoint's order of operations.
        V qx = x * L::Load(m) + y * L::Load(m + 3 * W) + z * L::Load(m + 6 * W) + L::Load(m + 9 * W);
        V qy = x * L::Load(m + W) + y * L::Load(m + 4 * W) + z * L::Load(m + 7 * W) + L::Load(m + 10 * W);
        V qz = x * L::Load(m + 2 * W) + y * L::Load(m + 5 * W) + z * L::Load(m + 8 * W) + L::Load(m + 11 * W);
        if constexpr (N > 1) {
            const V w = L::Load(weight + W * g);
            qx *= w;
            qy *= w;
            qz *= w;
        }
        // SkinPosition starts from 0; x and 0 + x differ only in the sign
        // of a zero.
        if (g == 0) {
            px = qx;
            py = qy;
            pz = qz;
        } else {
            px += qx;
            py += qy;
            pz += qz;
        }
    }
}

// One run of batches with N influences and G joint groups each (G = 0: the
// run's count, read at run time). Everything it calls is inlined into it, so
// the coefficients stay in registers and nothing is called per batch.
template <class L, int N, int G, BatchKind kKind>
[[gnu::flatten]] void WriteRun(const SkinRun& run, const SkinKernelInputs& in) {
    using V = typename L::V;
    constexpr int W = L::kWidth;
    constexpr bool kUniform = kKind != BatchKind::General;
    const int groups = G > 0 ? G : run.groups;
    const float* floats = in.floats + run.floats;
    const std::int32_t* ints = in.ints + run.ints;
    const std::uint16_t* shorts = in.shorts + run.shorts;
    const std::size_t floatStep = static_cast<std::size_t>(BatchFloats(W, N, groups));
    const std::size_t intStep = static_cast<std::size_t>(BatchInts(kKind, W, groups));
    constexpr std::size_t kShortStep = static_cast<std::size_t>(BatchShorts(kKind, W, N));
    const float* const worlds = in.worlds;
    const float* const pulls = in.pulls;
    const float* const splatPulls = in.splatPulls;
    const float* const damping = in.damping;
    float* __restrict const out = in.out;
    const std::ptrdiff_t stride = in.stride;
    // Layouts larger than the caches stream from memory: the floats of the
    // batch kAhead on are asked for ahead of time, a cache line at a time.
    constexpr std::uint32_t kAhead = 8;
    const std::uint32_t prefetchBefore = in.prefetch && run.batches > kAhead ? run.batches - kAhead : 0;
    for (std::uint32_t batch = 0; batch < run.batches; ++batch) {
        if (batch < prefetchBefore)
            for (std::size_t k = 0; k < floatStep; k += 16) __builtin_prefetch(floats + kAhead * floatStep + k);
        const float* rest = floats;
        const float* weight = floats + 3 * W;
        const float* lane = weight + (N > 1 ? W * groups : 0);
        const std::uint16_t* muscle = shorts;
        const std::uint16_t* pair = shorts + (kUniform ? N : W * N);

        V c[N];
        Coefficients<L, N, kUniform>(lane, pair, damping, c);

        V px, py, pz;
        if constexpr (kUniform) {
            constexpr int kOutputs = kKind == BatchKind::UniformConsecutive ? 1 : W;
            JointPart<L, N, true>(rest, ints + kOutputs, 0, weight, groups, worlds, px, py, pz);
            // The same pulls for every lane, added four or eight vertices
            // at a time: the same products and sums as lane by lane.
#pragma GCC unroll 8
            for (int i = 0; i < N; ++i) {
                const float* pull = splatPulls + 3 * W * static_cast<std::size_t>(muscle[i]);
                px += c[i] * L::Load(pull);
                py += c[i] * L::Load(pull + W);
                pz += c[i] * L::Load(pull + 2 * W);
            }
            if (kKind == BatchKind::UniformConsecutive && stride == 3) {
                L::StorePacked(out + 3 * static_cast<std::ptrdiff_t>(ints[0]), px, py, pz);
            } else {
                Quad p[W];
                L::Transpose(px, py, pz, p);
                for (int l = 0; l < W; ++l) {
                    const std::int32_t at = kKind == BatchKind::UniformConsecutive ? ints[0] + l : ints[l];
                    StoreXyz(out + stride * at, p[l]);
                }
            }
        } else {
            const unsigned mixed = static_cast<unsigned>(ints[0]);
            const std::int32_t* output = ints + 1;
            JointPart<L, N, false>(rest, ints + 1 + W, mixed, weight, groups, worlds, px, py, pz);
            alignas(32) float coefficient[W * N];
            for (int i = 0; i < N; ++i) L::Store(coefficient + W * i, c[i]);
            Quad p[W];
            L::Transpose(px, py, pz, p);
#pragma GCC unroll 8
            for (int l = 0; l < W; ++l) {
                Quad q = p[l];
#pragma GCC unroll 8
                for (int i = 0; i < N; ++i)
                    q += SplatQuad(coefficient[W * i + l]) * LoadQuad(pulls + 4 * static_cast<std::size_t>(muscle[N * l + i]));
                StoreXyz(out + stride * output[l], q);
            }
        }
        floats += floatStep;
        ints += intStep;
        shorts += kShortStep;
    }
}

template <class L, int N, BatchKind kKind>
void WriteRunOfKind(const SkinRun& run, const SkinKernelInputs& in) {
    if constexpr (N == 1) {
        WriteRun<L, 1, 1, kKind>(run, in);  // one influence has one slot
    } else if (run.groups == 1) {
        WriteRun<L, N, 1, kKind>(run, in);
    } else if (run.groups == 2) {
        WriteRun<L, N, 2, kKind>(run, in);
    } else {
        WriteRun<L, N, 0, kKind>(run, in);
    }
}

template <class L, int N>
void WriteRunOf(const SkinRun& run, const SkinKernelInputs& in) {
    switch (run.kind) {
        case BatchKind::General: WriteRunOfKind<L, N, BatchKind::General>(run, in); break;
        case BatchKind::Uniform: WriteRunOfKind<L, N, BatchKind::Uniform>(run, in); break;
        case BatchKind::UniformConsecutive: WriteRunOfKind<L, N, BatchKind::UniformConsecutive>(run, in); break;
    }
}

template <class L>
void RunKernels(const SkinKernelInputs& in) {
    for (std::size_t r = 0; r < in.runCount; ++r) {
        const SkinRun& run = in.runs[r];
        switch (run.influences) {
            case 1: WriteRunOf<L, 1>(run, in); break;
            case 2: WriteRunOf<L, 2>(run, in); break;
            case 3: WriteRunOf<L, 3>(run, in); break;
            case 4: WriteRunOf<L, 4>(run, in); break;
            case 5: WriteRunOf<L, 5>(run, in); break;
            case 6: WriteRunOf<L, 6>(run, in); break;
            case 7: WriteRunOf<L, 7>(run, in); break;
            case 8: WriteRunOf<L, 8>(run, in); break;
            default: break;  // the layout makes no other runs
        }
    }
}

}  // namespace
}  // namespace Tavora
