// Neck zones: a ring of vertical neck lines from below the neck up to the
// head, read from the deformed mesh every frame, and a reference line from
// the neck joint to the head joint. Neck vertices are bound to the lines
// beside them once, against the load-time pose, and rebuilt from the
// current lines at the end of every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "animator/aligned_floats.h"
#include "animator/neck_layout.h"
#include "math/math3d_ops.h"
#include "model/model.h"

namespace Tavora {

struct NeckLine {
    std::int32_t upperIndex = 0;  // output vertex at the upper end (on the head)
    std::int32_t lowerIndex = 0;  // output vertex at the lower end (below the neck)
    Math3D::Vec3 lower{0, 0, 0};
    Math3D::Vec3 span{0, 0, 0};   // upper end minus lower end
};

// One zone membership of a neck vertex: its coordinates against line A
// (its zone's line), line B (the next line round the ring) and the
// reference line, solved once against the load-time pose.
struct NeckBinding {
    std::int32_t vertex = 0;
    std::int32_t lineA = 0;
    std::int32_t lineB = 0;
    float param[3] = {0, 0, 0};   // position along A, B and the reference line
    float weight[3] = {0, 0, 0};  // barycentric weights, shared among the vertex's zones
};

class NeckZones {
public:
    // The number of neck lines the model's vertex sets name (Neck_Upper_0,
    // _1, ... in any letter case); 0 when there are none. Cheap: the
    // animator asks before it computes a pose to bind against.
    static int CountLines(const Model& model);

    // Finds the lines and binds the zone vertices against `pose` (three
    // floats per output vertex, the model's load-time positions) and the
    // reference line of that pose. A model that breaks a convention (a
    // missing or ambiguous end vertex, a missing zone set) gets no neck
    // zones; a vertex whose coordinates cannot be solved stays unbound.
    void Build(const Model& model, const float* pose, int lineCount, const NeckLine& reference);
    void Clear();
    bool Empty() const { return lines_.empty(); }

    // Rebuilds the bound vertices from the lines in `out`; `reference` is
    // this frame's reference line, or null to keep the last one (the joints
    // that span it are missing). Allocates nothing.
    void Apply(float* out, int stride, const NeckLine* reference);
    // Lanes of the batched rebuild: 4, 8 where the processor runs the skin's
    // eight-lane kernel, or 0 (the default) for the widest. Lays the
    // batches out again at once.
    void UseLanes(int lanes);

    const std::vector<NeckLine>& RestLines() const { return restLines_; }
    const std::vector<NeckBinding>& Bindings() const { return bindings_; }

private:
    // Lays out the bindings of vertices bound once (single_) in batches on
    // the same two lines, for the lane count lanes_ picks.
    void LayOut();
    void ApplyInOrder(float* out, std::ptrdiff_t step, const std::vector<NeckBinding>& bindings) const;

    std::vector<NeckLine> lines_;
    std::vector<NeckLine> restLines_;
    NeckLine reference_, restReference_;
    std::vector<std::int32_t> zoneSets_;
    std::vector<NeckBinding> bindings_;  // in binding order
    // Bindings of vertices bound once, in runs on the same two lines, and
    // their batches (neck_layout.h); this frame's lines for the kernels.
    std::vector<NeckBinding> single_;
    int lanes_ = 0;
    int width_ = 4;
    std::vector<NeckRun> runs_;
    AlignedFloats batchFloats_;
    std::vector<std::int32_t> batchVertices_;
    std::vector<std::uint8_t> batchConsecutive_;
    std::vector<float> lineFloats_;
    // Bindings of vertices bound in several zones, in binding order: summed
    // binding by binding.
    std::vector<NeckBinding> shared_;
};

// Coordinates of p against lines a, b and the reference line r. False when
// the solve is degenerate (a line without height, a flat triangle) or gives
// a value that is not finite: such a vertex is left unbound.
bool SolveNeckCoordinates(Math3D::Vec3 p, const NeckLine& a, const NeckLine& b, const NeckLine& r,
                          float param[3], float weight[3]);

}  // namespace Tavora
