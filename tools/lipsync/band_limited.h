// Telephone audio (8 kHz, or any recording band-limited to 4 kHz) read at
// 16 kHz has nothing in the upper band, where the acoustic model, trained
// on wide-band speech, hears the hiss of s, sh, f and th. Aligned there,
// such a fricative fits the model worse than any sound beside it, and the
// decoder squeezes it to its shortest duration, giving its frames to the
// vowel before it: the tongue's shape is lost and the vowel runs long.
// Here such a fricative gets back the unvoiced frames at its side.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lipsync/phone_aligner.h"
#include "lipsync/voicing.h"

namespace Tavora::Tool {

// True when samples (16 kHz) carry almost nothing above 6 kHz next to
// their whole level: under -60 dB (festival's and espeak-ng's wide-band
// voices: -47 dB and more; espeak-ng resampled to 8 kHz: -85 dB or less).
bool LacksUpperBand(const float* samples, std::size_t count);

// A fricative whose sound is mostly above 4 kHz (CMU phones in capitals).
bool IsUpperBandFricative(const std::string& phone);
// Of those, one without voice: s, sh, f, th.
bool IsUnvoicedFricative(const std::string& phone);

// Each unvoiced fricative among phones that the decoder squeezed to at
// most shortest frames in placed (each phone's frames [start, end), in
// order, frame 0 voiceAt's) takes the unvoiced frames next to it from a
// vowel or sonorant beside it (not from a stop, whose closure is
// unvoiced too), leaving that at least shortest frames.
void WidenSqueezedFricatives(const std::vector<PhoneToAlign>& phones, std::vector<std::pair<int, int>>& placed,
                             const std::function<const FrameVoice&(int)>& voiceAt, int shortest);

}  // namespace Tavora::Tool
