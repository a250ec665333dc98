// Where a sound before a pause ends: while the voice goes on. The decoder
// (aligning or recognizing) often gives the fading end of a sound before
// a pause, the last one above all, to the pause, and the mouth would
// close too soon.
#pragma once

#include <functional>

#include "lipsync/voicing.h"
#include "visemes/timed_phoneme.h"

namespace Tavora::Tool {

// Moves each pause within frames [from, to) of out that follows a sound
// to start where the voice stops: frames count as voice while periodic
// and within 30 dB of the loudest of [from, to). The last phoneme too,
// when nothing follows it (atEnd). voiceAt gives frame f's voicing
// (from <= f < to); phoneme times are in frames of 10 ms.
void ExtendIntoVoicing(const std::function<const FrameVoice&(int)>& voiceAt, int from, int to, bool atEnd,
                       PhonemeTrack& out);

}  // namespace Tavora::Tool
