// The vertex loop over the batched layout: one kernel per influence count,
// four vertices at a time. It computes what SkinPosition computes, with the
// damping exponent formed by the same float operations in the same order, so
// the attenuation table entry chosen is the same.
#pragma once

#include <vector>

#include "animator/skin_batches.h"
#include "animator/skinning.h"

namespace Tavora {

class SkinKernel {
public:
    // Marks the layout out of date; the next Prepare rebuilds it.
    void Invalidate() { stale_ = true; }
    // Lays the model's skin vertices out again; the only place that allocates.
    void Rebuild(const Model& model);
    void Prepare(const Model& model) {
        if (stale_) Rebuild(model);
    }

    // Writes every skin vertex for the frame in `in`, whose damping table
    // must be there unless every vertex is unbatched. out is the host's
    // buffer and aliases nothing the loop reads.
    void Write(const FrameInputs& in, float* out, int stride);

private:
    SkinBatches batches_;
    // The frame's joint worlds as four padded rows each, the identity last,
    // and its pulls padded to four floats: one vector load apiece.
    Lanes::AlignedFloats worlds_;
    Lanes::AlignedFloats pulls_;
    bool stale_ = true;
};

}  // namespace Tavora
