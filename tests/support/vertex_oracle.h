// The plain, unoptimised vertex computation, written straight from the
// description of the frame step. Tests compare the animator's output
// against it.
#pragma once

#include <vector>

#include "animator/animator.h"

namespace Tavora::Testing {

// Positions of every skin and (with staticOutput) static vertex, after the
// head transform but before the neck pass, with stride 3. The animator's
// joints and muscles must already be updated for the frame (ComputeVertices
// does that; call it first). Entries of other vertices stay at fill.
std::vector<float> OracleVertices(const Animator& animator, bool staticOutput, const Math3D::Matrix43* headTransform,
                                  float fill = 0.0f);

// The skin vertices' positions in single precision, vertex by vertex, with
// the float operations in the order the batched kernels define them, for
// comparisons bit for bit: joint -1 is the identity matrix, the joint part
// starts from its first group and a damping sum from its first term, an
// influence that an editing model skips adds 0 times its pull, and a
// coefficient is the table entry times weight * param. Stride 3, after
// ComputeVertices; only skin vertices are written, the later of two writers
// of an output winning.
std::vector<float> KernelOrderVertices(const Animator& animator, float fill);

}  // namespace Tavora::Testing
