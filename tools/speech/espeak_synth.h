// Speech synthesis with espeak-ng through its C library: the samples and
// the phonemes with their places in them, as the library reports them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "visemes/timed_phoneme.h"

namespace Tavora::Tool {

// espeak-ng's range of speaking rates, in words per minute.
inline constexpr int kMinRate = 80;
inline constexpr int kMaxRate = 450;
inline constexpr int kDefaultRate = 175;

// Samples [start, end) of a sound, all exact zeros.
struct SampleRun {
    std::size_t start = 0, end = 0;
};

struct Speech {
    std::vector<std::int16_t> samples;  // mono; empty when they went to a sink (SynthesizeInto)
    int sampleRate = 0;
    // Every phoneme event of the library in order; each ends where the
    // next begins, the last at the end of the audio. Stress is estimated
    // from the audio (EstimateStress).
    PhonemeTrack phonemes;
    // How many samples were made: samples.size() when they are kept.
    std::size_t sampleCount = 0;
    // The runs of exact zeros kMinClosure or longer, in order, found as
    // the sound was made: where stops close (StartAtClosures), also when
    // the samples were not kept.
    std::vector<SampleRun> silences;
    std::size_t SampleCount() const { return samples.empty() ? sampleCount : samples.size(); }
    double Seconds() const { return sampleRate > 0 ? static_cast<double>(SampleCount()) / sampleRate : 0.0; }
};

struct VoiceInfo {
    std::string name, identifier, language;
};

// Speaks text (UTF-8) with a voice (a name, identifier or language that
// espeak-ng knows: "en-us", "de", "fr" ...) at rate words per minute.
// Throws a ToolError for empty text, an unknown or malformed voice, a rate
// outside [kMinRate, kMaxRate] or a library failure.
Speech Synthesize(const std::string& text, const std::string& voice, int rate);

// Receives the samples in order, a block at a time, as the library makes
// them; the block is valid during the call only. What it throws ends the
// synthesis and is thrown on.
using SampleSink = std::function<void(const std::int16_t* samples, std::size_t count)>;
// How far the synthesis is: characters of the text spoken, of all of them.
using SynthesisProgress = std::function<void(std::size_t done, std::size_t total)>;

// Synthesize, streamed: the samples go to sink as they are made and are
// not kept (the Speech has none; sampleCount says how many there were),
// so memory does not grow with the sound. The phonemes, their stress
// included, are those Synthesize gives. progress, when given, is called
// as the synthesis moves through the text.
Speech SynthesizeInto(const std::string& text, const std::string& voice, int rate, const SampleSink& sink,
                      const SynthesisProgress& progress = {});

// The rate of the samples the library makes, in Hz. Throws a ToolError
// when it cannot load its data.
int SynthesisRate();

// espeak-ng's event for a stop within speech (p, t, k ...) comes at its
// release: the silence of its closure, some 40 ms of exact zeros, lies at
// the end of the phoneme before, which is where the lips close. Moves
// the start of each phoneme that such a silence (kMinClosure or longer)
// precedes back to where the silence begins, within the phoneme before
// when that one is not a pause (after a pause, where the closure starts
// cannot be heard). Returns how many phonemes moved. The silences are
// found in the samples when they are kept, else taken from
// speech.silences (a streamed Speech: SynthesizeInto); either gives the
// same starts.
inline constexpr double kMinClosure = 0.020;
int StartAtClosures(Speech& speech);

// The runs of exact zeros in samples that last kMinClosure or longer at
// sampleRate (what Speech::silences holds).
std::vector<SampleRun> FindSilences(const std::vector<std::int16_t>& samples, int sampleRate);

// The voices espeak-ng has, sorted by language.
std::vector<VoiceInfo> ListVoices();

// Marks stress on the vowels of phonemes from the audio: within each word,
// the vowel with the most prominence (duration and loudness against the
// speech's median vowel) gets primary stress when it is at least of median
// prominence; other vowels clearly above the median get secondary stress.
void EstimateStress(PhonemeTrack& phonemes, const std::vector<std::int16_t>& samples, int sampleRate);

}  // namespace Tavora::Tool
