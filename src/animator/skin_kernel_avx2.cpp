// The eight-lane skin kernel, for processors with AVX2. This file alone is
// compiled with -mavx2 (and, like the rest, without contraction into fused
// multiply-adds, which would round differently from the four-lane kernel);
// it is only called once the processor is known to have AVX2. It includes
// nothing whose code another file could share with it.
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

    static V Lookup(const float* table, IV at) {
        alignas(32) std::int32_t i[8];
        std::memcpy(i, &at, sizeof i);
        return V{table[i[0]], table[i[1]], table[i[2]], table[i[3]],
                 table[i[4]], table[i[5]], table[i[6]], table[i[7]]};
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
    static void StorePacked(float* to, V x, V y, V z) {
        StorePackedQuads(to, Low(x), Low(y), Low(z));
        StorePackedQuads(to + 12, High(x), High(y), High(z));
    }
};

}  // namespace

void WriteSkinRuns8(const SkinKernelInputs& in) { RunKernels<Lanes8>(in); }
bool HaveSkinRuns8() { return true; }

}  // namespace Tavora

#else

#include "animator/skin_layout.h"

namespace Tavora {
void WriteSkinRuns8(const SkinKernelInputs&) {}
bool HaveSkinRuns8() { return false; }
}  // namespace Tavora

#endif
