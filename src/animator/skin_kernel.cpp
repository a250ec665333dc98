#include "animator/skin_kernel.h"

#include <cstddef>

#include "animator/attenuation_table.h"
#include "animator/float4.h"

namespace Tavora {

using namespace Lanes;

namespace {

struct Frame4 {
    const float* worlds;   // kWorldFloats per world matrix
    const float* pulls;    // 4 floats per muscle
    const float* damping;  // the frame's muscle pair products
    float* out;
    std::ptrdiff_t stride;
};

// Attenuation for four exponents at once. Clamping the scaled exponent to
// 0 .. 399 before rounding picks the entry Attenuation picks for every o it
// keeps (a positive o lands on entry 0), and keeps the index in range for
// the lanes the mask then zeroes (o <= -4.97, NaN).
inline F4 Attenuation4(F4 o) {
    const F4 x = MinOr(MaxOr(Splat(-80.0f) * o, Splat(0.0f)), Splat(static_cast<float>(kAttenuationSize - 1)));
    return Select(o > Splat(-4.97f), Lookup(kAttenuation, RoundHalfEven4(x)));
}

// The joint part of four vertices, coordinate by coordinate: each group's
// world applied to the rest positions, times the group's weight (1 with one
// influence), summed. Lanes on the same world read its splatted elements
// straight; otherwise the elements are gathered lane by lane first.
template <int N, int G>
inline void JointPart(const float* rest, const std::int32_t* matrix, const float* weight, int groups,
                      unsigned mixed, const float* worlds, F4& px, F4& py, F4& pz) {
    const F4 x = Load(rest), y = Load(rest + 4), z = Load(rest + 8);
    alignas(16) float gathered[kWorldFloats];
    px = py = pz = Splat(0.0f);
#pragma GCC unroll 2
    for (int g = 0; g < groups; ++g) {
        const std::int32_t* o = matrix + 4 * g;
        const float* m = worlds + o[0];
        if (mixed & 1u << g) {
            // Lanes on different worlds: element k of lane l's world to
            // gathered[4 * k + l], laid out as a splatted world is.
            for (int k = 0; k < 12; ++k)
                for (int l = 0; l < 4; ++l) gathered[4 * k + l] = worlds[o[l] + 4 * k];
            m = gathered;
        }
        // TransformPoint's order of operations.
        F4 qx = x * Load(m) + y * Load(m + 12) + z * Load(m + 24) + Load(m + 36);
        F4 qy = x * Load(m + 4) + y * Load(m + 16) + z * Load(m + 28) + Load(m + 40);
        F4 qz = x * Load(m + 8) + y * Load(m + 20) + z * Load(m + 32) + Load(m + 44);
        if constexpr (N > 1) {
            const F4 w = Load(weight + 4 * g);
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

// One run of vertices with N influences and G joint groups each (G = 0:
// the run's count, read at run time). First, for the four vertices of a
// batch side by side, each influence's coefficient: attenuation times weight
// times param. The damping sum adds the products in the order SkinPosition
// does, so the exponent, and with it the table entry, is the same float.
// Then the joint part, side by side too, and each vertex's pulls on its own.
template <int N, int G>
void WriteRun(const SkinRun& run, const SkinBatches& b, const Frame4& f) {
    const int groups = G > 0 ? G : run.groups;
    const float* floats = b.floats.data() + run.floats;
    const std::int32_t* ints = b.ints.data() + run.ints;
    const std::uint16_t* shorts = b.shorts.data() + run.shorts;
    const std::size_t floatStep = static_cast<std::size_t>(BatchFloats(N, groups));
    const std::size_t intStep = static_cast<std::size_t>(BatchInts(groups));
    const float* const worlds = f.worlds;
    const float* const pulls = f.pulls;
    const float* const damping = f.damping;
    float* __restrict const out = f.out;
    const std::ptrdiff_t stride = f.stride;
    for (std::uint32_t batch = 0; batch < run.batches; ++batch) {
        const float* rest = floats;
        const float* weight = floats + 12;
        const float* lane = weight + (N > 1 ? 4 * groups : 0);
        const unsigned mixed = static_cast<unsigned>(ints[0]);
        const std::int32_t* output = ints + 1;
        const std::int32_t* matrix = ints + 5;
        const std::uint16_t* pull = shorts;
        const std::uint16_t* pair = shorts + 4 * N;

        alignas(16) float coefficient[4 * N];
        if constexpr (N == 1) {
            Store(coefficient, Load(lane));  // no damping with one influence
        } else {
            // d[i][k]: the product that influence k adds to i's exponent;
            // one load per lane fetches both products of a pair.
            F4 d[N][N];
#pragma GCC unroll 8
            for (int i = 0; i < N; ++i)
#pragma GCC unroll 8
                for (int k = i + 1; k < N; ++k) {
                    GatherPairs(damping, pair, d[i][k], d[k][i]);
                    pair += 4;
                }
            const F4 decay = Load(lane + 12 * N);
#pragma GCC unroll 8
            for (int i = 0; i < N; ++i) {
                // SkinPosition starts the sum from 0; x and 0 + x differ only
                // in the sign of a zero, which picks the same entry.
                const int first = i == 0 ? 1 : 0;
                F4 s = Load(lane + 4 * first) * d[i][first];
#pragma GCC unroll 8
                for (int k = first + 1; k < N; ++k)
                    if (k != i) s += Load(lane + 4 * k) * d[i][k];
                const F4 o = s * Load(lane + 4 * (N + i)) * decay;
                Store(coefficient + 4 * i, Attenuation4(o) * Load(lane + 4 * (2 * N + i)));
            }
        }

        F4 px, py, pz;
        JointPart<N, G>(rest, matrix, weight, groups, mixed, worlds, px, py, pz);
        F4 p4[4];
        Transpose3(px, py, pz, p4);

#pragma GCC unroll 4
        for (int l = 0; l < 4; ++l) {
            F4 p = p4[l];
#pragma GCC unroll 8
            for (int i = 0; i < N; ++i) p += Splat(coefficient[4 * i + l]) * Load(pulls + pull[N * l + i]);
            float* o = out + stride * output[l];
            o[0] = p[0];
            o[1] = p[1];
            o[2] = p[2];
        }
        floats += floatStep;
        ints += intStep;
        shorts += BatchShorts(N);
    }
}

// The kernels for N influences: one for the common group counts, one for
// the rest.
template <int N>
void WriteRunOf(const SkinRun& run, const SkinBatches& b, const Frame4& f) {
    if constexpr (N == 1) {
        WriteRun<1, 1>(run, b, f);  // one influence has one slot
    } else if (run.groups == 1) {
        WriteRun<N, 1>(run, b, f);
    } else if (run.groups == 2) {
        WriteRun<N, 2>(run, b, f);
    } else {
        WriteRun<N, 0>(run, b, f);
    }
}

// Each of the 12 elements four times.
void StoreSplatted(const Math3D::Matrix43& m, float* to) {
    for (int k = 0; k < 12; ++k) Store(to + 4 * k, Splat(m.m[k]));
}

}  // namespace

void SkinKernel::Rebuild(const Model& model) {
    BuildSkinBatches(model, batches_);
    worlds_.assign(kWorldFloats * static_cast<std::size_t>(batches_.worldCount), 0.0f);
    pulls_.assign(4 * static_cast<std::size_t>(batches_.pullCount), 0.0f);
    StoreSplatted(Math3D::Identity43(),
                  worlds_.data() + kWorldFloats * static_cast<std::size_t>(batches_.worldCount - 1));
    stale_ = false;
}

void SkinKernel::Write(const FrameInputs& in, float* out, int stride) {
    for (std::int32_t j = 0; j + 1 < batches_.worldCount; ++j)
        StoreSplatted(in.worlds[j], worlds_.data() + kWorldFloats * j);
    for (std::int32_t m = 0; m < batches_.pullCount; ++m) {
        pulls_[4 * m] = in.pulls[m].x;
        pulls_[4 * m + 1] = in.pulls[m].y;
        pulls_[4 * m + 2] = in.pulls[m].z;
    }
    const Frame4 f{worlds_.data(), pulls_.data(), in.damping, out, stride};
    for (const SkinRun& run : batches_.runs) {
        switch (run.influences) {
            case 1: WriteRunOf<1>(run, batches_, f); break;
            case 2: WriteRunOf<2>(run, batches_, f); break;
            case 3: WriteRunOf<3>(run, batches_, f); break;
            case 4: WriteRunOf<4>(run, batches_, f); break;
            case 5: WriteRunOf<5>(run, batches_, f); break;
            case 6: WriteRunOf<6>(run, batches_, f); break;
            case 7: WriteRunOf<7>(run, batches_, f); break;
            case 8: WriteRunOf<8>(run, batches_, f); break;
            default: break;  // BuildSkinBatches makes no other runs
        }
    }
    for (const SkinVertex& v : batches_.unbatched) {
        const Math3D::Vec3 p = SkinPosition(v, in);
        float* o = out + static_cast<std::ptrdiff_t>(stride) * v.outputIndex;
        o[0] = p.x;
        o[1] = p.y;
        o[2] = p.z;
    }
}

}  // namespace Tavora
