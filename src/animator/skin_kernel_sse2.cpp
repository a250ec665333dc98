// The four-lane skin and neck kernels: SSE2 registers on x86 (64-bit, and 32-bit with
// -msse2), NEON on ARM and plain scalar code where the target has no vector
// unit, through the compiler's generic vector types. The few operations the
// generic types express badly use SSE2 instructions where those are there.
// Every operation rounds exactly as the scalar float operation on each lane
// does.
#include <cstdint>
#include <cstring>

// TAVORA_GENERIC_LANES forces the generic code on x86 too, to test it there.
#if defined(__SSE2__) && !defined(TAVORA_GENERIC_LANES)
#define TAVORA_LANES_SSE2 1
#include <emmintrin.h>
#endif

#include "animator/neck_kernel_body.h"
#include "animator/skin_kernel_body.h"

namespace Tavora {
namespace {

struct Lanes4 {
    static constexpr int kWidth = 4;
    typedef float V __attribute__((vector_size(16)));
    typedef std::int32_t IV __attribute__((vector_size(16)));

    static V Splat(float x) { return V{x, x, x, x}; }
    // p lies on a 16-byte boundary.
    static V Load(const float* p) { return LoadQuad(p); }
    static void Store(float* p, V v) { std::memcpy(__builtin_assume_aligned(p, 16), &v, sizeof v); }

    // Lane-wise a > b ? a : b, and a < b ? a : b: a NaN in a gives b.
    static V MaxOr(V a, V b) {
#if defined(TAVORA_LANES_SSE2)
        return (V)_mm_max_ps((__m128)a, (__m128)b);  // exactly this, NaN included
#else
        return a > b ? a : b;
#endif
    }
    static V MinOr(V a, V b) {
#if defined(TAVORA_LANES_SSE2)
        return (V)_mm_min_ps((__m128)a, (__m128)b);
#else
        return a < b ? a : b;
#endif
    }

    // The integers nearest to x, ties to even, for 0 <= x < 2^22, as
    // RoundHalfEven gives them for one float: both round in the current
    // rounding mode.
    static IV RoundHalfEven(V x) {
#if defined(TAVORA_LANES_SSE2)
        return (IV)_mm_cvtps_epi32((__m128)x);
#else
        const V shift = Splat(12582912.0f);
        return __builtin_convertvector((x + shift) - shift, IV);
#endif
    }

    // table[at[0]] .. table[at[3]] for indices 0 .. 65535.
    static V Lookup(const float* table, IV at) {
#if defined(TAVORA_LANES_SSE2)
        // One instruction moves each index out, zero-extended.
        const __m128i i = (__m128i)at;
        return V{table[_mm_extract_epi16(i, 0)], table[_mm_extract_epi16(i, 2)], table[_mm_extract_epi16(i, 4)],
                 table[_mm_extract_epi16(i, 6)]};
#else
        return V{table[at[0]], table[at[1]], table[at[2]], table[at[3]]};
#endif
    }

    // For a table of float pairs: the first floats of pairs at[0] .. at[3]
    // into first, the second floats into second. One 8-byte load per lane.
    static void GatherPairs(const float* base, const std::uint16_t* at, V& first, V& second) {
        const float* p0 = base + 2 * static_cast<std::size_t>(at[0]);
        const float* p1 = base + 2 * static_cast<std::size_t>(at[1]);
        const float* p2 = base + 2 * static_cast<std::size_t>(at[2]);
        const float* p3 = base + 2 * static_cast<std::size_t>(at[3]);
#if defined(TAVORA_LANES_SSE2)
        // Each pair moves as one double; memcpy keeps that clear of aliasing.
        double d0, d1, d2, d3;
        std::memcpy(&d0, p0, sizeof d0);
        std::memcpy(&d1, p1, sizeof d1);
        std::memcpy(&d2, p2, sizeof d2);
        std::memcpy(&d3, p3, sizeof d3);
        const __m128 lo = _mm_castpd_ps(_mm_set_pd(d1, d0));  // p0[0], p0[1], p1[0], p1[1]
        const __m128 hi = _mm_castpd_ps(_mm_set_pd(d3, d2));
        first = (V)_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        second = (V)_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
#else
        first = V{p0[0], p1[0], p2[0], p3[0]};
        second = V{p0[1], p1[1], p2[1], p3[1]};
#endif
    }

    static void Transpose(V x, V y, V z, Quad to[4]) { TransposeQuads(x, y, z, to); }
    static void StorePacked(float* to, V x, V y, V z) { StorePackedQuads(to, x, y, z); }
};

}  // namespace

void WriteSkinRuns4(const SkinKernelInputs& in) { RunKernels<Lanes4>(in); }
void WriteNeckRuns4(const NeckKernelInputs& in) { RunNeckKernels<Lanes4>(in); }

}  // namespace Tavora
