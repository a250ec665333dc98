// Four floats processed side by side, for the skin kernels. Built on the
// compiler's generic vector types, which become SSE2 registers on x86
// (64-bit, and 32-bit with -msse2), NEON on ARM and plain scalar code where
// the target has no vector unit. The few operations the generic types
// express badly use SSE2 instructions where those are there. Every
// operation rounds exactly as the scalar float operation on each lane does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

// TAVORA_GENERIC_LANES forces the generic code on x86 too, to test it there.
#if defined(__SSE2__) && !defined(TAVORA_GENERIC_LANES)
#define TAVORA_LANES_SSE2 1
#include <emmintrin.h>
#endif

namespace Tavora::Lanes {

typedef float F4 __attribute__((vector_size(16)));
typedef std::int32_t I4 __attribute__((vector_size(16)));

// Float storage on 16-byte boundaries, which plain std::vector gives only on
// some targets: aligned loads fold into the arithmetic instructions.
template <class T>
struct AlignedAllocator {
    using value_type = T;
    static constexpr std::align_val_t kAlignment{16};
    AlignedAllocator() = default;
    template <class U>
    AlignedAllocator(const AlignedAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
    void deallocate(T* p, std::size_t) { ::operator delete(p, kAlignment); }
    friend bool operator==(const AlignedAllocator&, const AlignedAllocator&) { return true; }
};
using AlignedFloats = std::vector<float, AlignedAllocator<float>>;

inline F4 Splat(float x) { return F4{x, x, x, x}; }

// p must lie on a 16-byte boundary (the start of an AlignedFloats, or of a
// 16-byte aligned array, plus a multiple of four floats).
inline F4 Load(const float* p) {
    F4 v;
    std::memcpy(&v, __builtin_assume_aligned(p, 16), sizeof v);
    return v;
}

inline void Store(float* p, F4 v) { std::memcpy(__builtin_assume_aligned(p, 16), &v, sizeof v); }

// Lane-wise a > b ? a : b, and a < b ? a : b: a NaN in a gives b.
inline F4 MaxOr(F4 a, F4 b) {
#if defined(TAVORA_LANES_SSE2)
    return (F4)_mm_max_ps((__m128)a, (__m128)b);  // exactly this, NaN included
#else
    return a > b ? a : b;
#endif
}
inline F4 MinOr(F4 a, F4 b) {
#if defined(TAVORA_LANES_SSE2)
    return (F4)_mm_min_ps((__m128)a, (__m128)b);
#else
    return a < b ? a : b;
#endif
}

// Lane-wise cond ? a : 0 for a mask from a comparison.
inline F4 Select(I4 cond, F4 a) { return cond ? a : Splat(0.0f); }

// The integers nearest to x, ties to even, for 0 <= x < 2^22, as
// RoundHalfEven gives them for one float: both round in the current
// rounding mode.
inline I4 RoundHalfEven4(F4 x) {
#if defined(TAVORA_LANES_SSE2)
    return (I4)_mm_cvtps_epi32((__m128)x);
#else
    const F4 shift = Splat(12582912.0f);
    return __builtin_convertvector((x + shift) - shift, I4);
#endif
}

// Four points from their coordinates: to[l] = (x[l], y[l], z[l], 0).
inline void Transpose3(F4 x, F4 y, F4 z, F4 to[4]) {
#if defined(TAVORA_LANES_SSE2)
    const __m128 xy01 = _mm_unpacklo_ps((__m128)x, (__m128)y), xy23 = _mm_unpackhi_ps((__m128)x, (__m128)y);
    const __m128 z01 = _mm_unpacklo_ps((__m128)z, _mm_setzero_ps()), z23 = _mm_unpackhi_ps((__m128)z, _mm_setzero_ps());
    to[0] = (F4)_mm_movelh_ps(xy01, z01);
    to[1] = (F4)_mm_movehl_ps(z01, xy01);
    to[2] = (F4)_mm_movelh_ps(xy23, z23);
    to[3] = (F4)_mm_movehl_ps(z23, xy23);
#else
    for (int l = 0; l < 4; ++l) to[l] = F4{x[l], y[l], z[l], 0.0f};
#endif
}

// table[at[0]] .. table[at[3]] for indices 0 .. 65535.
inline F4 Lookup(const float* table, I4 at) {
#if defined(TAVORA_LANES_SSE2)
    // One instruction moves each index out, zero-extended.
    const __m128i i = (__m128i)at;
    return F4{table[_mm_extract_epi16(i, 0)], table[_mm_extract_epi16(i, 2)], table[_mm_extract_epi16(i, 4)],
              table[_mm_extract_epi16(i, 6)]};
#else
    return F4{table[at[0]], table[at[1]], table[at[2]], table[at[3]]};
#endif
}

// For a table of float pairs: the first floats of pairs at[0] .. at[3] into
// first, the second floats into second. One 8-byte load per lane.
inline void GatherPairs(const float* base, const std::uint16_t* at, F4& first, F4& second) {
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
    first = (F4)_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    second = (F4)_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
#else
    first = F4{p0[0], p1[0], p2[0], p3[0]};
    second = F4{p0[1], p1[1], p2[1], p3[1]};
#endif
}

}  // namespace Tavora::Lanes
