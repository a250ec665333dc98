#include "demo/demo_sequence.h"

#include <cstdint>

namespace Tavora::Tool {

namespace {

// A phoneme as espeak-ng reports it, times in whole milliseconds; a stop
// within speech starts where its closure's silence does (as say times it,
// StartAtClosures), not at its release where the library's event is.
struct RecordedPhoneme {
    const char* phoneme;
    std::uint32_t startMs, endMs;
    int stress;
    bool wordStart;
};

// espeak-ng 1.51, voice en-us at 175 words per minute, the demo sentence
// (the test DemoSpeech prints it anew).
constexpr RecordedPhoneme kPhonemes[] = {
        {"h", 11, 62, 0, true},
        {"@", 62, 112, 0, false},
        {"l", 112, 219, 0, false},
        {"oU", 219, 441, 2, false},
        {"_:", 441, 780, 0, false},
        {"_", 780, 780, 0, false},
        {"aI", 780, 856, 0, true},
        {"a#", 856, 914, 0, false},
        {"m", 914, 1001, 0, false},
        {"D", 1001, 1048, 0, true},
        {"@2", 1048, 1094, 0, false},
        {"t", 1094, 1182, 0, true},
        {"a", 1182, 1301, 2, false},
        {"v", 1301, 1350, 0, false},
        {"o@", 1350, 1432, 0, false},
        {"r", 1432, 1475, 0, false},
        {"@", 1475, 1504, 0, false},
        {"d", 1504, 1562, 0, true},
        {"E", 1562, 1658, 2, false},
        {"m", 1658, 1716, 0, false},
        {"oU", 1716, 1788, 0, false},
        {"h", 1788, 1851, 0, true},
        {"E", 1851, 2068, 2, false},
        {"d", 2068, 2156, 0, false},
        {"_:", 2156, 2457, 0, false},
        {"_", 2457, 2457, 0, false},
        {"l", 2457, 2544, 0, true},
        {"U", 2544, 2597, 2, false},
        {"k", 2597, 2682, 0, false},
        {"a", 2682, 2746, 0, true},
        {"t", 2746, 2830, 0, false},
        {"m", 2830, 2888, 0, true},
        {"aI", 2888, 2932, 0, false},
        {";", 2932, 3001, 0, false},
        {"aI", 3001, 3233, 2, true},
        {"z", 3233, 3334, 0, false},
        {"_:", 3334, 3484, 0, false},
        {"_", 3484, 3496, 0, false},
        {"D", 3496, 3543, 0, true},
        {"eI", 3543, 3636, 0, false},
        {"f", 3636, 3711, 0, true},
        {"0", 3711, 3894, 2, false},
        {"l", 3894, 3955, 0, false},
        {"oU", 3955, 4026, 0, false},
        {"j", 4026, 4087, 0, true},
        {"u:", 4087, 4153, 0, false},
        {"_:", 4153, 4160, 0, false},
        {"_", 4160, 4160, 0, false},
};
constexpr std::size_t kSamples = 91728;
constexpr int kSampleRate = 22050;

DemoSpeech Recorded() {
    DemoSpeech speech;
    for (const RecordedPhoneme& p : kPhonemes)
        speech.phonemes.push_back({p.phoneme, p.startMs / 1000.0, p.endMs / 1000.0, p.stress, p.wordStart});
    speech.seconds = static_cast<double>(kSamples) / kSampleRate;
    return speech;
}

}  // namespace

const DemoSpeech& RecordedDemoSpeech() {
    static const DemoSpeech speech = Recorded();
    return speech;
}

}  // namespace Tavora::Tool
