// The skin vertices rearranged for the vertex loop. Vertices are sorted by
// influence count and joint group count into runs, and each run is cut into
// batches of four that a kernel of fixed size computes side by side: rest
// positions, joint weights and the per-influence scalars (strengths, inverse
// strengths, damping table entries) lie lane by lane, the pulling muscles
// vertex by vertex. Within a run, vertices carried by the same joints are
// batched together where they fill batches, so that a batch's joint matrices
// are one set for all four lanes. Built once per model change, read every
// frame.
#pragma once

#include <cstdint>
#include <vector>

#include "animator/float4.h"
#include "model/model.h"

namespace Tavora {

// Influence counts with a kernel of their own; other vertices (none, or more
// than this) go through SkinPosition.
inline constexpr int kMaxBatchedInfluences = 8;

// Floats per world matrix in the kernel's matrix array: each of the 12
// elements four times. The identity, one past the last joint, stands for
// muscles no joint carries.
inline constexpr int kWorldFloats = 48;

// Floats per batch in SkinBatches::lanes. With one influence only the
// coefficient weight * param; otherwise strength, inverse strength and the
// coefficient for each influence, then the decay, each as four lanes.
inline constexpr int LaneFloats(int influences) { return influences == 1 ? 4 : 4 * (3 * influences + 1); }

// Vertices of equal influence and joint group counts. The starts index the
// pools of SkinBatches; a run's entries there are contiguous.
struct SkinRun {
    std::int32_t influences = 0;
    std::int32_t groups = 0;
    std::uint32_t batches = 0;  // of four vertices; the last is padded with copies
    std::uint32_t vertex = 0;   // into outputs; rests hold 3 floats per vertex
    std::uint32_t matrix = 0;   // into matrices
    std::uint32_t weight = 0;   // into weights
    std::uint32_t pull = 0;     // into pulls
    std::uint32_t lane = 0;     // into lanes
    std::uint32_t pair = 0;     // into pairs
    std::uint32_t batch = 0;    // into mixedWorlds
};

struct SkinBatches {
    std::vector<SkinRun> runs;
    Lanes::AlignedFloats rests;          // per batch: x, y, z of the rest positions
    std::vector<std::int32_t> outputs;   // output index per vertex
    std::vector<std::int32_t> matrices;  // per batch, group and lane: first float of the world
    Lanes::AlignedFloats weights;        // per batch, group and lane: joint weight (not with one influence)
    std::vector<std::uint16_t> pulls;    // per influence, vertex by vertex: 4 * muscle index
    Lanes::AlignedFloats lanes;          // LaneFloats per batch
    std::vector<std::uint16_t> pairs;    // per batch, pair and lane: damping table entry
    std::vector<std::uint8_t> mixedWorlds;  // per batch: bit g set when group g's lanes differ in world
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
