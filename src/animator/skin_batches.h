// The skin vertices rearranged for the vertex loop. Vertices are sorted by
// influence count and joint group count into runs, and each run is cut into
// batches of four that a kernel of fixed size computes side by side. Within
// a run, vertices carried by the same joints are batched together where they
// fill batches, so that a batch's joint matrices are one set for all four
// lanes. Built once per model change, read every frame.
#pragma once

#include <cstdint>
#include <vector>

#include "animator/float4.h"
#include "model/model.h"

namespace Tavora {

// Influence counts with a kernel of their own; other vertices (none, or more
// than this, or more joint groups) go through SkinPosition.
inline constexpr int kMaxBatchedInfluences = 8;

// Floats per world matrix in the kernel's matrix array: each of the 12
// elements four times. The identity, one past the last joint, stands for
// muscles no joint carries.
inline constexpr int kWorldFloats = 48;

// A batch lies in three pools, each part four lanes (one per vertex) wide
// unless said otherwise:
// - floats (16-byte aligned): rest x, y, z; with more than one influence the
//   joint weight of each group; then, with one influence, the coefficient
//   weight * param, or else strength, inverse strength and coefficient of
//   each influence, and the decay.
// - ints: a mask with bit g set when group g's lanes differ in world (one
//   int), the output indices, then per group the first float of each lane's
//   world in the kernel's matrix array.
// - shorts: 4 * muscle index for each influence, vertex by vertex, then for
//   each pair of influences i < k the damping table entry (m_k, m_i).
inline constexpr int BatchFloats(int influences, int groups) {
    return 12 + (influences > 1 ? 4 * groups : 0) + (influences == 1 ? 4 : 4 * (3 * influences + 1));
}
inline constexpr int BatchInts(int groups) { return 5 + 4 * groups; }
inline constexpr int BatchShorts(int influences) { return 4 * influences + 2 * influences * (influences - 1); }

// Vertices of equal influence and joint group counts; their batches are
// contiguous in each pool from the starts given.
struct SkinRun {
    std::int32_t influences = 0;
    std::int32_t groups = 0;
    std::uint32_t batches = 0;
    std::uint32_t floats = 0;
    std::uint32_t ints = 0;
    std::uint32_t shorts = 0;
};

struct SkinBatches {
    std::vector<SkinRun> runs;
    Lanes::AlignedFloats floats;
    std::vector<std::int32_t> ints;
    std::vector<std::uint16_t> shorts;
    std::vector<SkinVertex> unbatched;   // left to SkinPosition
    std::int32_t worldCount = 0;         // joints plus the identity
    std::int32_t pullCount = 0;          // muscles
};

// Lays out the model's skin vertices. Of several vertices writing the same
// output only the last in model order is kept, since it is the one whose
// value stays; the rest may then be computed in any order. Without a damping
// table (too many muscles) every vertex is left unbatched.
void BuildSkinBatches(const Model& model, SkinBatches& out);

}  // namespace Tavora
