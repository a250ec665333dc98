// Speech synthesis with espeak-ng through its C library: the samples and
// the phonemes with their places in them, as the library reports them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "visemes/timed_phoneme.h"

namespace Tavora::Tool {

// espeak-ng's range of speaking rates, in words per minute.
inline constexpr int kMinRate = 80;
inline constexpr int kMaxRate = 450;
inline constexpr int kDefaultRate = 175;

struct Speech {
    std::vector<std::int16_t> samples;  // mono
    int sampleRate = 0;
    // Every phoneme event of the library in order; each ends where the
    // next begins, the last at the end of the audio. Stress is estimated
    // from the audio (EstimateStress).
    PhonemeTrack phonemes;
    double Seconds() const { return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0; }
};

struct VoiceInfo {
    std::string name, identifier, language;
};

// Speaks text (UTF-8) with a voice (a name, identifier or language that
// espeak-ng knows: "en-us", "de", "fr" ...) at rate words per minute.
// Throws a ToolError for empty text, an unknown or malformed voice, a rate
// outside [kMinRate, kMaxRate] or a library failure.
Speech Synthesize(const std::string& text, const std::string& voice, int rate);

// espeak-ng's event for a stop within speech (p, t, k ...) comes at its
// release: the silence of its closure, some 40 ms of exact zeros, lies at
// the end of the phoneme before, which is where the lips close. Moves
// the start of each phoneme that such a silence (kMinClosure or longer)
// precedes back to where the silence begins, within the phoneme before
// when that one is not a pause (after a pause, where the closure starts
// cannot be heard). Returns how many phonemes moved.
inline constexpr double kMinClosure = 0.020;
int StartAtClosures(Speech& speech);

// The voices espeak-ng has, sorted by language.
std::vector<VoiceInfo> ListVoices();

// Marks stress on the vowels of phonemes from the audio: within each word,
// the vowel with the most prominence (duration and loudness against the
// speech's median vowel) gets primary stress when it is at least of median
// prominence; other vowels clearly above the median get secondary stress.
void EstimateStress(PhonemeTrack& phonemes, const std::vector<std::int16_t>& samples, int sampleRate);

}  // namespace Tavora::Tool
