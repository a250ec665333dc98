// Telephone audio: telling it from wide-band speech, and giving the
// fricatives that the missing band squeezed their frames back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "lipsync/audio_input.h"
#include "lipsync/band_limited.h"

namespace Tavora::Tool {
namespace {

// A second of noise at 16 kHz, its level falling with frequency as
// speech's does (6 dB an octave), the same on every run.
std::vector<float> Noise() {
    std::vector<float> samples(kSpeechRate);
    std::uint32_t state = 12345;
    float low = 0;
    for (float& s : samples) {
        state = state * 1664525u + 1013904223u;
        low = 0.9f * low + 0.05f * (static_cast<float>(state >> 8) / (1 << 24) - 0.5f);
        s = low;
    }
    return samples;
}

TEST(BandLimited, TelephoneAudioIsToldFromWideBand) {
    const std::vector<float> wide = Noise();
    const std::vector<float> telephone = Resample(Resample(wide, kSpeechRate, 8000), 8000, kSpeechRate);
    const std::vector<float> silence(kSpeechRate, 0.0f);
    EXPECT_FALSE(LacksUpperBand(wide.data(), wide.size()));
    EXPECT_TRUE(LacksUpperBand(telephone.data(), telephone.size()));
    EXPECT_FALSE(LacksUpperBand(silence.data(), silence.size()));
}

TEST(BandLimited, ASqueezedFricativeTakesTheUnvoicedFramesBesideIt) {
    // "boston": the vowel's last 4 frames and the stop's closure are
    // unvoiced hiss; the decoder gave the s 3 frames, the t's closure 4.
    std::vector<FrameVoice> voices(40);
    for (int f = 0; f < 40; ++f) {
        const bool voiced = f < 16 || f >= 27;
        voices[f].voicing = voiced ? 0.9f : 0.3f;
        voices[f].decibels = voiced ? -20.0f : -43.0f;
    }
    const auto voiceAt = [&](int f) -> const FrameVoice& { return voices[f]; };
    struct Case {
        const char* phone;
        int start;  // where the fricative starts after widening
    } cases[] = {
        {"S", 16},   // takes the vowel's unvoiced end
        {"SH", 16},
        {"Z", 20},   // a voiced fricative is left as it was
        {"N", 20},   // so is any other sound
    };
    for (const Case& c : cases) {
        const std::vector<PhoneToAlign> phones{{"B", true}, {"AO", false}, {c.phone, false}, {"T", false}, {"AH", false}};
        std::vector<std::pair<int, int>> placed{{0, 6}, {6, 20}, {20, 23}, {23, 27}, {27, 35}};
        WidenSqueezedFricatives(phones, placed, voiceAt, 3);
        EXPECT_EQ(placed[2].first, c.start) << c.phone;
        EXPECT_EQ(placed[1].second, placed[2].first) << c.phone;
        // Not into the stop after it, whose closure is unvoiced too.
        EXPECT_EQ(placed[2].second, 23) << c.phone;
        EXPECT_EQ(placed[3], (std::pair<int, int>{23, 27})) << c.phone;
    }
    // After it, a vowel's unvoiced start too; each vowel beside it keeps
    // its 3 frames however many of them are unvoiced.
    const std::vector<PhoneToAlign> phones{{"AY", true}, {"S", false}, {"AY", false}};
    std::vector<std::pair<int, int>> placed{{14, 18}, {18, 21}, {21, 25}};
    WidenSqueezedFricatives(phones, placed, voiceAt, 3);
    EXPECT_EQ(placed, (std::vector<std::pair<int, int>>{{14, 17}, {17, 22}, {22, 25}}));
}

}  // namespace
}  // namespace Tavora::Tool
