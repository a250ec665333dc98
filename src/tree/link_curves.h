// The default link curves and the copy rule for curves handed in.
#pragma once

#include "tavora/item.h"

namespace Tavora {

inline constexpr int kMaxCurvePoints = 11;

// y = x over [-1, 1].
const LinkCurve& IdentityCurve();
// y = 0, bounds +-1.
const LinkCurve& FlatCurve();
// y = 0, bounds +-pi: the default for joint angles under a shared parent.
const LinkCurve& FlatAngleCurve();

// A copy of curve whose count is cut to 0..11, so that no reader of the copy
// looks past its point arrays.
LinkCurve CopyCurve(const LinkCurve& curve);

}  // namespace Tavora
