// The shape of the batched neck bindings that the lane kernels read: plain
// records only, like skin_layout.h, so that the kernels of every
// instruction set can include it.
//
// A batch holds `width` bindings (4 or 8), one per lane, all on the same two
// neck lines: the position along line A, line B and the reference line,
// then the weight of each, `width` lanes each (6 * width floats, on 32-byte
// boundaries), the `width` output vertices, and whether those are
// consecutive (v, v + 1, ...). The last batch of a run is padded with copies
// of its last binding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Tavora {

inline constexpr int NeckBatchFloats(int width) { return 6 * width; }

// Batches on lines lineA and lineB, from batch `first` on.
struct NeckRun {
    std::int32_t lineA = 0, lineB = 0;
    std::uint32_t first = 0, batches = 0;
};

// What a neck kernel reads in one frame.
struct NeckKernelInputs {
    const NeckRun* runs;
    std::size_t runCount;
    const float* floats;
    const std::int32_t* vertices;
    const std::uint8_t* consecutive;  // per batch: 1 when its vertices follow each other
    const float* lines;           // lower x, y, z, span x, y, z of each line
    std::int32_t referenceLine;   // the reference line's place in `lines`
    float* out;                   // the host's buffer, stride 3 or more
    std::ptrdiff_t stride;
};

// The kernels of four and eight lanes; the eight-lane one exists where
// HaveSkinRuns8 is true.
void WriteNeckRuns4(const NeckKernelInputs& in);
void WriteNeckRuns8(const NeckKernelInputs& in);

}  // namespace Tavora
