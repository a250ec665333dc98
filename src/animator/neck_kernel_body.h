// The neck zones' rebuild over the batched bindings, written once for any
// lane width like skin_kernel_body.h, whose lanes types it uses. Each lane
// computes what the binding-by-binding sum gives its vertex: from 0, the
// three lines' points at the binding's heights, weighted, added in line
// order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "animator/neck_layout.h"
#include "animator/quad.h"

namespace Tavora {
namespace {

template <class L>
void RunNeckKernels(const NeckKernelInputs& in) {
    using V = typename L::V;
    constexpr int W = L::kWidth;
    for (std::size_t r = 0; r < in.runCount; ++r) {
        const NeckRun& run = in.runs[r];
        const float* line[3] = {in.lines + 6 * static_cast<std::ptrdiff_t>(run.lineA),
                                in.lines + 6 * static_cast<std::ptrdiff_t>(run.lineB),
                                in.lines + 6 * static_cast<std::ptrdiff_t>(in.referenceLine)};
        V lower[3][3], span[3][3];
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) {
                lower[x][c] = L::Splat(line[x][c]);
                span[x][c] = L::Splat(line[x][3 + c]);
            }
        const float* f = in.floats + static_cast<std::size_t>(NeckBatchFloats(W)) * run.first;
        const std::int32_t* vertex = in.vertices + static_cast<std::size_t>(W) * run.first;
        for (std::uint32_t batch = 0; batch < run.batches; ++batch, f += NeckBatchFloats(W), vertex += W) {
            V p[3] = {L::Splat(0.0f), L::Splat(0.0f), L::Splat(0.0f)};
#pragma GCC unroll 3
            for (int x = 0; x < 3; ++x) {
                const V t = L::Load(f + W * x), w = L::Load(f + W * (3 + x));
#pragma GCC unroll 3
                for (int c = 0; c < 3; ++c) p[c] += (lower[x][c] + span[x][c] * t) * w;
            }
            if (in.stride == 3 && in.consecutive[run.first + batch]) {
                L::StorePacked(in.out + 3 * static_cast<std::ptrdiff_t>(vertex[0]), p[0], p[1], p[2]);
            } else {
                Quad q[W];
                L::Transpose(p[0], p[1], p[2], q);
                for (int l = 0; l < W; ++l) StoreXyz(in.out + in.stride * vertex[l], q[l]);
            }
        }
    }
}

}  // namespace
}  // namespace Tavora
