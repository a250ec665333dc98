// Lip sync from the signal alone, for languages without an acoustic
// model: loudness, voicing and spectral shape give six mouth classes
// (rest, closed, lip, open, rounded, tongue), written as the espeak-ng
// phonemes that stand for them ("_", "m", "f", "a", "u:", "n"), so that
// the viseme map and the coarticulation treat them as any other phonemes.
#pragma once

#include <vector>

#include "lipsync/mfcc.h"
#include "lipsync/voicing.h"
#include "visemes/timed_phoneme.h"

namespace Tavora::Tool {

// The phonemes of frames (cepstra and voicing of the same 10 ms frames,
// the first at startSeconds).
PhonemeTrack SignalPhonemes(const std::vector<Cepstrum>& cepstra, const std::vector<FrameVoice>& voices,
                            double startSeconds);

}  // namespace Tavora::Tool
