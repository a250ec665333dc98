/*
 * Shifts the boundary between a pause and the p or b after it to an earlier time, keeping the two
 * adjacent.
 */
#include "lipsync/silent_closures.h"

#include <algorithm>

namespace Tavora::Tool {

bool StartStopBeforeRelease(TimedPhoneme& pause, TimedPhoneme& stop) {
    // A 60 ms pause gives up 30 ms, a 200 ms one the full 40.
    const double shift = std::min(kSilentClosure, 0.5 * (pause.end - pause.start));
    if (shift <= 0) return false;
    stop.start -= shift;
    pause.end = stop.start;
    return true;
}

int StartStopsBeforeRelease(PhonemeTrack& phonemes) {
    int moved = 0;
    for (std::size_t i = 1; i < phonemes.size(); ++i) {
        TimedPhoneme& pause = phonemes[i - 1];
        TimedPhoneme& stop = phonemes[i];
        if (stop.phoneme != "p" && stop.phoneme != "b") continue;
        // A gap before the stop rules the pair out; the tolerance absorbs rounding in the times.
        if (pause.phoneme.empty() || pause.phoneme[0] != '_' || pause.end < stop.start - 1e-9) continue;
        if (StartStopBeforeRelease(pause, stop)) ++moved;
    }
    return moved;
}

}  // namespace Tavora::Tool
