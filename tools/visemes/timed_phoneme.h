// A phoneme with its place in the audio: what the synthesizer (or an
// aligner) reports, and what viseme timing starts from.
#pragma once

#include <string>
#include <vector>

namespace Tavora::Tool {

struct TimedPhoneme {
    // The espeak-ng phoneme mnemonic ("h", "@", "oU", "_:" for a pause ...).
    std::string phoneme;
    // Where the phoneme sounds, in seconds from the start of the audio;
    // end >= start, and phonemes are in time order without overlap.
    double start = 0, end = 0;
    // 0 unstressed (or unknown), 1 secondary, 2 primary stress.
    int stress = 0;
    // The first phoneme of a word.
    bool wordStart = false;
};

using PhonemeTrack = std::vector<TimedPhoneme>;

}  // namespace Tavora::Tool
