// Four floats side by side: one output position (x, y, z, unused), or one
// coordinate of four positions. Internal linkage, like the kernels that use
// it: each file compiles its own copy for its own instruction set.
#pragma once

#include <cstring>

namespace Tavora {
namespace {

typedef float Quad __attribute__((vector_size(16)));

// p lies on a 16-byte boundary.
inline Quad LoadQuad(const float* p) {
    Quad v;
    std::memcpy(&v, __builtin_assume_aligned(p, 16), sizeof v);
    return v;
}
inline Quad SplatQuad(float x) { return Quad{x, x, x, x}; }

inline void StoreXyz(float* to, Quad p) {
    to[0] = p[0];
    to[1] = p[1];
    to[2] = p[2];
}

// Four points from their coordinates: to[l] = (x[l], y[l], z[l], 0).
inline void TransposeQuads(Quad x, Quad y, Quad z, Quad to[4]) {
    const Quad zero = SplatQuad(0.0f);
    const Quad xy01 = __builtin_shufflevector(x, y, 0, 4, 1, 5), xy23 = __builtin_shufflevector(x, y, 2, 6, 3, 7);
    const Quad z01 = __builtin_shufflevector(z, zero, 0, 4, 1, 5), z23 = __builtin_shufflevector(z, zero, 2, 6, 3, 7);
    to[0] = __builtin_shufflevector(xy01, z01, 0, 1, 4, 5);
    to[1] = __builtin_shufflevector(xy01, z01, 2, 3, 6, 7);
    to[2] = __builtin_shufflevector(xy23, z23, 0, 1, 4, 5);
    to[3] = __builtin_shufflevector(xy23, z23, 2, 3, 6, 7);
}

// Four consecutive points x0 y0 z0 x1 ... z3 from their coordinates, as
// three whole-vector stores.
inline void StorePackedQuads(float* to, Quad x, Quad y, Quad z) {
    const Quad xy01 = __builtin_shufflevector(x, y, 0, 4, 1, 5), xy23 = __builtin_shufflevector(x, y, 2, 6, 3, 7);
    const Quad a = __builtin_shufflevector(xy01, z, 0, 1, 4, 2);                 // x0 y0 z0 x1
    const Quad yz1 = __builtin_shufflevector(xy01, z, 3, 5, 3, 5);               // y1 z1 . .
    const Quad b = __builtin_shufflevector(yz1, xy23, 0, 1, 4, 5);               // y1 z1 x2 y2
    const Quad c = __builtin_shufflevector(z, xy23, 2, 6, 7, 3);                 // z2 x3 y3 z3
    std::memcpy(to, &a, sizeof a);
    std::memcpy(to + 4, &b, sizeof b);
    std::memcpy(to + 8, &c, sizeof c);
}

}  // namespace
}  // namespace Tavora
