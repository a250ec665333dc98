// The 400-entry table that stands in for e^x in the muscle damping term.
#pragma once

namespace Tavora {

inline constexpr int kAttenuationSize = 400;
extern const float kAttenuation[kAttenuationSize];

}  // namespace Tavora
