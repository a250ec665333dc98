// The closure of a stop after a pause is silent: the decoder, hearing
// nothing, gives it to the pause, and a p or b after a pause starts at its
// release, when the lips open again. The lips close before that; this
// gives the stop its closure back.
#pragma once

#include "visemes/timed_phoneme.h"

namespace Tavora::Tool {

// How long before its release a stop's lips close: espeak-ng's closures
// within speech last 38 to 48 ms.
inline constexpr double kSilentClosure = 0.040;

// Moves stop's start back by kSilentClosure, at most half-way into the
// pause before it (which ends there). False when there is no room.
bool StartStopBeforeRelease(TimedPhoneme& pause, TimedPhoneme& stop);

// Moves the start of each p and b that follows a pause back by
// kSilentClosure, at most half-way into the pause. Returns how many moved.
int StartStopsBeforeRelease(PhonemeTrack& phonemes);

}  // namespace Tavora::Tool
