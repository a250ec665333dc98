// Eye tracking driven by a sequence: the weight is the sum of the active
// "EYE_TRACKING" curves, the rest of the frame is the sequence itself.
#include "eyes/eye_tracker.h"

namespace Tavora {

// The sequencer's enumerations arrive with the sequencer; until then a
// sequence cannot drive the eyes.
bool EyeTracker::UpdateWithSequencer(ISequencer* sequencer, unsigned int) {
    if (sequencer == nullptr) return false;
    return false;
}

}  // namespace Tavora
