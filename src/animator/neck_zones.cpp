// Neck zones: vertices between the head and the shoulders that are rebuilt
// every frame so that turning the head stretches the neck smoothly.
#include "animator/animator.h"

namespace Tavora {

void Animator::BuildNeckZones() {}

bool Animator::HasNeckZones() { return false; }

}  // namespace Tavora
