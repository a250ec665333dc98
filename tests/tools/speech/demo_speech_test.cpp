// The demo sentence's recorded speech is what espeak-ng says for it, timed
// as say times it: the shipped sequence and the sound of `tavora demo`
// come from the same phonemes. On a mismatch the test prints the
// recording to paste into tools/demo/demo_speech.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include <espeak-ng/speak_lib.h>

#include "demo/demo_sequence.h"
#include "speech/espeak_synth.h"

namespace Tavora::Tool {
namespace {

std::string Recording(const Speech& s) {
    std::string out;
    char line[160];
    for (const TimedPhoneme& p : s.phonemes) {
        std::snprintf(line, sizeof line, "        {\"%s\", %.0f, %.0f, %d, %s},\n", p.phoneme.c_str(), p.start * 1000,
                      p.end * 1000, p.stress, p.wordStart ? "true" : "false");
        out += line;
    }
    std::snprintf(line, sizeof line, "kSamples = %zu, kSampleRate = %d\n", s.samples.size(), s.sampleRate);
    return out + line;
}

TEST(DemoSpeech, RecordingIsWhatTheSynthesizerSays) {
    Speech speech = Synthesize(kDemoSentence, kDemoVoice, kDemoRate);
    const std::string version = espeak_Info(nullptr);
    if (version != kRecordedDemoSpeechVersion)
        GTEST_SKIP() << "espeak-ng " << version << ", the recording comes from " << kRecordedDemoSpeechVersion;
    // The recording holds the phonemes as say times them: the t of
    // "Tavora", the k of "Look" and the t of "at" from their closures on.
    EXPECT_EQ(StartAtClosures(speech), 3);
    // The library's first synthesis in a process gives the recording to
    // the sample; after other syntheses (other tests ran before) the same
    // phonemes come up to about ten milliseconds later.
    constexpr double kJitter = 0.025;  // seconds
    const DemoSpeech& recorded = RecordedDemoSpeech();
    EXPECT_NEAR(recorded.seconds, speech.Seconds(), kJitter);
    bool same = recorded.phonemes.size() == speech.phonemes.size();
    for (std::size_t i = 0; same && i < speech.phonemes.size(); ++i) {
        const TimedPhoneme &a = recorded.phonemes[i], &b = speech.phonemes[i];
        same = a.phoneme == b.phoneme && std::abs(a.start - b.start) <= kJitter && std::abs(a.end - b.end) <= kJitter &&
               a.stress == b.stress && a.wordStart == b.wordStart;
    }
    EXPECT_TRUE(same) << "the synthesizer says:\n" << Recording(speech);
}

}  // namespace
}  // namespace Tavora::Tool
