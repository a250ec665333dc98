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

}  // namespace Tavora::Testing
