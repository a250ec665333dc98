// The vertex loop over the batched layout: one kernel per influence count,
// four or eight vertices at a time, whichever the processor runs best. It
// computes what SkinPosition computes, with the damping exponent formed by
// the same float operations in the same order, so the attenuation table
// entry chosen is the same; the coefficient is the entry times the stored
// weight * param. Both widths give the same floats.
#pragma once

#include <vector>

#include "animator/skin_batches.h"
#include "animator/skinning.h"

namespace Tavora {

class SkinKernel {
public:
    // The widest lane count this build and processor run: 8 with AVX2, else 4.
    static int WidestLanes();

    // Marks the layout out of date; the next Prepare rebuilds it.
    void Invalidate() { stale_ = true; }
    // Lays the model's skin vertices out again; the only place that
    // allocates. When memory runs out (std::bad_alloc) the layout stays out
    // of date, and the next Prepare tries again.
    void Rebuild(const Model& model);
    void Prepare(const Model& model) {
        if (stale_) Rebuild(model);
    }
    // Lanes for the layouts from now on: 4, or 8 where WidestLanes allows it;
    // 0 (the default) picks WidestLanes. Takes effect at the next rebuild.
    void UseLanes(int lanes) { lanes_ = lanes; }

    // Writes every skin vertex for the frame in `in` (worlds, pulls, inverse
    // pulls and the model's pools; the damping table is the kernel's own),
    // with the layout prepared.
    // out is the host's buffer and aliases nothing the loop reads.
    void Write(const FrameInputs& in, float* out, int stride);

    // The layout the loop reads, for measurements and tests.
    const SkinBatches& Batches() const { return batches_; }

private:
    SkinBatches batches_;
    // The frame's joint worlds with each element repeated once per lane,
    // the identity last; its pulls padded to four floats, and splatted
    // once per lane; the damping products of the muscle pairs in use.
    AlignedFloats worlds_;
    AlignedFloats pulls_;
    AlignedFloats splatPulls_;
    std::vector<float> damping_;
    // The entries of damping_ that the layout reads; the rest stay 0.
    std::vector<std::uint32_t> dampingEntries_;
    int lanes_ = 0;
    bool stale_ = true;
};

}  // namespace Tavora
