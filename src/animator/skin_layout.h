// The shape of the batched skin layout that the vertex kernels read: plain
// records and sizes only, so that the kernels of every instruction set can
// include it without pulling in code compiled for another.
//
// A batch holds `width` vertices (4 for SSE2, 8 for AVX2), one per lane, in
// three pools:
// - floats (32-byte aligned), each part `width` lanes wide: rest x, y, z;
//   with more than one influence the joint weight of each group; then, with
//   one influence, the coefficient weight * param, or else strength, inverse
//   strength and coefficient of each influence, and the decay.
// - ints. General batch: a mask with bit g set when group g's lanes differ in
//   world, the output indices, then per group the first float of each lane's
//   world in the kernel's matrix array. Uniform batch: the output indices
//   (only the first when the run's outputs are consecutive), then the first
//   float of each group's world.
// - shorts. General batch: the muscle index of each influence, vertex by
//   vertex, then for each pair of influences i < k the damping table entry
//   (m_k, m_i) of each lane. Uniform batch: the muscle indices and the pair
//   entries once, shared by the lanes.
// A uniform batch is one whose vertices share their muscles (in order) and
// their joints: every damping product and pull is the same for its lanes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Tavora {

// Influence counts with a kernel of their own; other vertices (none, or more
// than this, or more joint groups) go through SkinPosition.
inline constexpr int kMaxBatchedInfluences = 8;

enum class BatchKind : std::int32_t {
    General,           // lanes with their own muscles
    Uniform,           // shared muscles and joints, outputs anywhere
    UniformConsecutive // shared muscles and joints, outputs first .. first + width - 1
};

inline constexpr int BatchFloats(int width, int influences, int groups) {
    return width * (3 + (influences > 1 ? groups : 0) + (influences == 1 ? 1 : 3 * influences + 1));
}
inline constexpr int BatchInts(BatchKind kind, int width, int groups) {
    return kind == BatchKind::General              ? 1 + width + width * groups
           : kind == BatchKind::UniformConsecutive ? 1 + groups
                                                   : width + groups;
}
inline constexpr int BatchShorts(BatchKind kind, int width, int influences) {
    const int perLane = influences + influences * (influences - 1) / 2;
    return kind == BatchKind::General ? width * perLane : perLane;
}

// Floats per world matrix in the kernel's matrix array: each of the 12
// elements `width` times. The identity, one past the last joint, stands for
// muscles no joint carries.
inline constexpr int WorldFloats(int width) { return 12 * width; }

// Batches of one kind with equal influence and joint group counts,
// contiguous in each pool from the starts given.
struct SkinRun {
    std::int32_t influences = 0;
    std::int32_t groups = 0;
    BatchKind kind = BatchKind::General;
    std::uint32_t batches = 0;
    std::uint32_t floats = 0;
    std::uint32_t ints = 0;
    std::uint32_t shorts = 0;
};

// What a kernel reads in one frame: the layout's pools and the frame's
// values, laid out for the kernel's width.
struct SkinKernelInputs {
    const SkinRun* runs;
    std::size_t runCount;
    const float* floats;
    const std::int32_t* ints;
    const std::uint16_t* shorts;
    const float* worlds;        // WorldFloats(width) per joint, the identity last
    const float* pulls;         // x, y, z, 0 per muscle
    const float* splatPulls;    // x, y, z each `width` times per muscle
    const float* damping;       // pair products at [2 * (a * muscleCount + b)]
    float* out;                 // the host's buffer; aliases nothing above
    std::ptrdiff_t stride;
    bool prefetch;              // the pools are too large to stay in cache
};

// The kernels: four lanes (SSE2, or plain code without it) and eight
// (AVX2). A build without the eight-lane kernel has HaveSkinRuns8 false and
// never lays a model out for eight lanes.
void WriteSkinRuns4(const SkinKernelInputs& in);
void WriteSkinRuns8(const SkinKernelInputs& in);
bool HaveSkinRuns8();

}  // namespace Tavora
