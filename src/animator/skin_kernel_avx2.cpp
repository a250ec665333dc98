// The eight-lane skin and neck kernels, for processors with AVX2. This file
// alone is compiled with -mavx2 (and, like the rest, without contraction
// into fused multiply-adds, which would round differently from the
// four-lane kernels); it is only called once the processor is known to
// have AVX2. It includes nothing whose code another file could share with
// it.
//
// The 32-bit Windows build runs it too: there GCC realigns the stack of
// every function that keeps 32-byte values on it (hosts may call in with
// the stack aligned to 4 bytes) and moves vectors to and from memory with
// unaligned instructions only, so no alignment can fault; the tests hold it
// against the four-lane kernel under Wine.
#include <cstdint>
#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>

#include "animator/neck_kernel_body.h"
#include "animator/skin_kernel_body.h"

namespace Tavora {
namespace {

struct Lanes8 {
    static constexpr int kWidth = 8;
    typedef float V __attribute__((vector_size(32)));
    typedef std::int32_t IV __attribute__((vector_size(32)));

    static V Splat(float x) { return V{x, x, x, x, x, x, x, x}; }
    // p lies on a 32-byte boundary.
    static V Load(const float* p) {
        V v;
        std::memcpy(&v, __builtin_assume_aligned(p, 32), sizeof v);
        return v;
    }
    static void Store(float* p, V v) { std::memcpy(__builtin_assume_aligned(p, 32), &v, sizeof v); }

    // The same instructions as the four-lane kernel's, eight lanes wide.
    static V MaxOr(V a, V b) { return (V)_mm256_max_ps((__m256)a, (__m256)b); }
    static V MinOr(V a, V b) { return (V)_mm256_min_ps((__m256)a, (__m256)b); }
    static IV RoundHalfEven(V x) { return (IV)_mm256_cvtps_epi32((__m256)x); }

    // table[at[0]] .. table[at[7]] for indices 0 .. 65535. Scalar loads:
    // on the processors measured they beat the gather instruction, and on
    // Zen 3 they beat working the attenuation entry out in registers too
    // (a double-precision 2^x rounded to six decimals, which reproduces all
    // 400 entries, took three times as long per eight lanes and made the
    // two- to eight-influence loops 3.3 times slower). The 64-bit build
    // moves the indices out two at a time.
    static V Lookup(const float* table, IV at) {
#if defined(__x86_64__)
        const __m256i a = (__m256i)at;
        const __m128i lo = _mm256_castsi256_si128(a), hi = _mm256_extracti128_si256(a, 1);
        const auto i01 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(lo));
        const auto i23 = static_cast<std::uint64_t>(_mm_extract_epi64(lo, 1));
        const auto i45 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(hi));
        const auto i67 = static_cast<std::uint64_t>(_mm_extract_epi64(hi, 1));
        auto at32 = [table](std::uint64_t pair, int half) {
            return table[static_cast<std::uint32_t>(pair >> (32 * half))];
        };
        return V{at32(i01, 0), at32(i01, 1), at32(i23, 0), at32(i23, 1),
                 at32(i45, 0), at32(i45, 1), at32(i67, 0), at32(i67, 1)};
#else
        alignas(32) std::int32_t i[8];
        std::memcpy(i, &at, sizeof i);
        return V{table[i[0]], table[i[1]], table[i[2]], table[i[3]],
                 table[i[4]], table[i[5]], table[i[6]], table[i[7]]};
#endif
    }

    static void GatherPairs(const float* base, const std::uint16_t* at, V& first, V& second) {
        double d[8];
        for (int l = 0; l < 8; ++l) std::memcpy(&d[l], base + 2 * static_cast<std::size_t>(at[l]), sizeof d[l]);
        // Pairs 0, 1 | 4, 5 and 2, 3 | 6, 7: the in-lane shuffles then give
        // lanes 0 .. 3 in the low half and 4 .. 7 in the high half.
        const __m256 a = _mm256_castpd_ps(_mm256_set_pd(d[5], d[4], d[1], d[0]));
        const __m256 b = _mm256_castpd_ps(_mm256_set_pd(d[7], d[6], d[3], d[2]));
        first = (V)_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        second = (V)_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    }

    static Quad Low(V v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
    static Quad High(V v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }
    static void Transpose(V x, V y, V z, Quad to[8]) {
        TransposeQuads(Low(x), Low(y), Low(z), to);
        TransposeQuads(High(x), High(y), High(z), to + 4);
    }
    // Eight consecutive points x0 y0 z0 x1 ... z7 as three whole-vector
    // stores: one permutation per coordinate puts each value where one of
    // the three stores wants it, and two blends per store pick them.
    static void StorePacked(float* to, V x, V y, V z) {
        const __m256 px = _mm256_permutevar8x32_ps((__m256)x, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
        const __m256 py = _mm256_permutevar8x32_ps((__m256)y, _mm256_setr_epi32(5, 0, 3, 6, 1, 4, 7, 2));
        const __m256 pz = _mm256_permutevar8x32_ps((__m256)z, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
        const __m256 a = _mm256_blend_ps(_mm256_blend_ps(px, py, 0x92), pz, 0x24);  // x0 y0 z0 x1 y1 z1 x2 y2
        const __m256 b = _mm256_blend_ps(_mm256_blend_ps(px, py, 0x24), pz, 0x49);  // z2 x3 y3 z3 x4 y4 z4 x5
        const __m256 c = _mm256_blend_ps(_mm256_blend_ps(px, py, 0x49), pz, 0x92);  // y5 z5 x6 y6 z6 x7 y7 z7
        _mm256_storeu_ps(to, a);
        _mm256_storeu_ps(to + 8, b);
        _mm256_storeu_ps(to + 16, c);
    }
};

}  // namespace

void WriteSkinRuns8(const SkinKernelInputs& in) { RunKernels<Lanes8>(in); }
void WriteNeckRuns8(const NeckKernelInputs& in) { RunNeckKernels<Lanes8>(in); }
bool HaveSkinRuns8() { return true; }

}  // namespace Tavora

#else

#include "animator/neck_layout.h"
#include "animator/skin_layout.h"

namespace Tavora {
void WriteSkinRuns8(const SkinKernelInputs&) {}
void WriteNeckRuns8(const NeckKernelInputs&) {}
bool HaveSkinRuns8() { return false; }
}  // namespace Tavora

#endif
