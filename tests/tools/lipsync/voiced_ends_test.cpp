// The sound before a pause lasts while the voice does.
#include <gtest/gtest.h>

#include "lipsync/voiced_ends.h"

namespace Tavora::Tool {
namespace {

// 60 frames: voiced and loud until voicedUntil, then voiced but quiet
// until 45 (more than 30 dB down), then unvoiced.
std::vector<FrameVoice> Voices(int voicedUntil) {
    std::vector<FrameVoice> v(60);
    for (int f = 0; f < 60; ++f) {
        v[f].voicing = f < 45 ? 0.9f : 0.1f;
        v[f].decibels = f < voicedUntil ? -10.0f : -45.0f;
    }
    return v;
}

TEST(VoicedEnds, ASoundBeforeAPauseLastsWhileTheVoiceDoes) {
    struct Case {
        const char* before;
        int voicedUntil;
        double expectedPauseStart;
    } cases[] = {
        {"oU", 32, 0.32},  // the voice goes on for 120 ms after the decoder's end
        {"oU", 15, 0.20},  // it stopped before: nothing moves back
        {"_", 32, 0.20},   // a pause after a pause stays
    };
    for (const Case& c : cases) {
        const std::vector<FrameVoice> voices = Voices(c.voicedUntil);
        PhonemeTrack track{{"b", 0.0, 0.1}, {c.before, 0.1, 0.2}, {"_", 0.2, 0.5}, {"a", 0.5, 0.6}};
        ExtendIntoVoicing([&](int f) -> const FrameVoice& { return voices[f]; }, 0, 60, false, track);
        EXPECT_DOUBLE_EQ(track[2].start, c.expectedPauseStart) << c.before << " " << c.voicedUntil;
        EXPECT_DOUBLE_EQ(track[1].end, track[2].start);
        EXPECT_DOUBLE_EQ(track[2].end, 0.5);
    }
    // The last sound, with nothing after it, only at the end of the audio.
    const std::vector<FrameVoice> voices = Voices(40);
    for (const bool atEnd : {false, true}) {
        PhonemeTrack track{{"_", 0.0, 0.1}, {"a", 0.1, 0.3}};
        ExtendIntoVoicing([&](int f) -> const FrameVoice& { return voices[f]; }, 0, 60, atEnd, track);
        EXPECT_DOUBLE_EQ(track.back().end, atEnd ? 0.4 : 0.3);
    }
}

}  // namespace
}  // namespace Tavora::Tool
