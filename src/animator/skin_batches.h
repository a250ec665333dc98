// The skin vertices rearranged for the vertex kernels (skin_layout.h gives
// the layout). Vertices are sorted by influence count and joint group count
// into runs, and within those by the joints and then the muscles they
// share, so that as many batches as possible are uniform: all their lanes on
// the same muscles and joints. The rest are batched with the vertices on the
// same joints where they fill batches, and together at the end of the run
// otherwise. Built once per model change, read every frame.
#pragma once

#include <cstdint>
#include <vector>

#include "animator/aligned_floats.h"
#include "animator/skin_layout.h"
#include "model/model.h"

namespace Tavora {

struct SkinBatches {
    int width = 4;                       // lanes per batch
    std::vector<SkinRun> runs;
    AlignedFloats floats;
    std::vector<std::int32_t> ints;
    std::vector<std::uint16_t> shorts;
    std::vector<SkinVertex> unbatched;   // left to SkinPosition
    std::int32_t worldCount = 0;         // joints plus the identity
    std::int32_t pullCount = 0;          // muscles
    // The frame's muscle pair products are tabled: the batched kernels read
    // them from the table, so without it (too many muscles) every vertex is
    // left unbatched.
    bool dampingTable = false;
};

// Lays out the model's skin vertices for kernels of `width` lanes (4 or 8).
// Of several vertices writing the same output only the last in model order
// is kept, since it is the one whose value stays; the rest may then be
// computed in any order.
void BuildSkinBatches(const Model& model, int width, SkinBatches& out);

}  // namespace Tavora
