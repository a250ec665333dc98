// Choosing between a confusable pair's vowels by the rounding heard in them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "lipsync/lip_rounding.h"

namespace Tavora::Tool {
namespace {

// Models for A:, I and E that hear rounding in a high c1 alone.
RoundingModel C1Model() {
    VowelRoundingModel vowel;
    vowel.scale.fill(1);
    vowel.weights[0] = 10;
    return {{{"A:", vowel}, {"I", vowel}, {"E", vowel}}};
}

WindowSound Sound(std::vector<Cepstrum> cepstra) { return {std::move(cepstra), {}, {}}; }

// 10 ms frames with c1 at `level` from frame `start` for `count` frames, 0 elsewhere.
void SetC1(std::vector<Cepstrum>& cepstra, int start, int count, float level) {
    for (int f = start; f < start + count; ++f) cepstra[static_cast<std::size_t>(f)][1] = level;
}

TEST(LipRounding, OnlyUnroundedVowelsOfAPairHeardRoundedTurnRound) {
    std::vector<Cepstrum> cepstra(100, Cepstrum{});
    SetC1(cepstra, 0, 20, 1);   // "A:" heard with rounding
    SetC1(cepstra, 20, 20, -1); // "I" heard spread
    SetC1(cepstra, 40, 20, -1); // "u:" heard spread: recognition's own rounding stays
    SetC1(cepstra, 60, 20, 1);  // "s": no pair
    SetC1(cepstra, 80, 20, 1);  // "E" heard with rounding
    PhonemeTrack window{{"A:", 0.0, 0.2}, {"I", 0.2, 0.4}, {"u:", 0.4, 0.6}, {"s", 0.6, 0.8}, {"E", 0.8, 1.0}};
    ChooseRounding(window, Sound(cepstra), C1Model());
    const char* expected[] = {"O:", "I", "u:", "s", "oU"};
    for (std::size_t i = 0; i < window.size(); ++i) EXPECT_EQ(window[i].phoneme, expected[i]) << i;
    EXPECT_DOUBLE_EQ(window[4].start, 0.8);
    EXPECT_DOUBLE_EQ(window[4].end, 1.0);

    // Each vowel by its own model: without one for E, E stays.
    RoundingModel noE = C1Model();
    noE.vowels.erase("E");
    PhonemeTrack e{{"E", 0.8, 1.0}, {"A:", 0.0, 0.2}};
    ChooseRounding(e, Sound(cepstra), noE);
    EXPECT_EQ(e[0].phoneme, "E");
    EXPECT_EQ(e[1].phoneme, "O:");
}

TEST(LipRounding, FeaturesAreTheVowelsMiddleHalfAgainstTheVoicedMean) {
    std::vector<Cepstrum> cepstra(12, Cepstrum{});
    SetC1(cepstra, 0, 12, 0.5f);
    SetC1(cepstra, 2, 1, 9);   // the vowel's first quarter: left out
    SetC1(cepstra, 3, 4, 2);   // its middle half
    SetC1(cepstra, 7, 3, -9);  // its last quarter and after
    std::vector<FrameVoice> voices(12);
    for (int f : {0, 1, 11}) voices[static_cast<std::size_t>(f)] = {-20, 0.95f};  // voiced, c1 = 0.5
    ASSERT_TRUE(IsVoicedSpeech(voices[0]));
    const Cepstrum mean = VoicedMeanCepstrum(cepstra, voices);
    EXPECT_FLOAT_EQ(mean[1], 0.5f);
    RoundingFeatures features;
    ASSERT_TRUE(VowelFeatures(cepstra, mean, 2, 8, features));  // 6 frames: 3..6 count
    EXPECT_DOUBLE_EQ(features[0], 2 - 0.5);  // neither the 9 nor the -9
    EXPECT_FALSE(VowelFeatures(cepstra, mean, 12, 14, features));  // past the end

    // Formants the same way, frames without them left out of both means.
    std::vector<Formants> formants(12, Formants{6, 7});
    formants[4] = {};
    formants[3] = {6.5f, 7.5f};
    formants[1] = {};
    const Formants meanFormants = VoicedMeanFormants(formants, voices);  // frames 0 and 11
    EXPECT_FLOAT_EQ(meanFormants.f2, 7);
    AddFormantFeatures(formants, meanFormants, 2, 8, features);  // frames 3, 5, 6
    EXPECT_NEAR(features[kCepstralFeatures], 0.5 / 3, 1e-6);
    EXPECT_NEAR(features[kCepstralFeatures + 1], 0.5 / 3, 1e-6);
    RoundingFeatures unknown{};
    AddFormantFeatures(std::vector<Formants>(12), meanFormants, 2, 8, unknown);
    EXPECT_EQ(unknown[kCepstralFeatures + 1], 0);
}

// A frame of voiced speech at 16 kHz: pulses at 125 Hz through two
// resonators (80 Hz wide) in cascade.
std::vector<float> Resonances(double f1, double f2) {
    std::vector<double> y(2000, 0.0);
    for (std::size_t n = 0; n < y.size(); n += 128) y[n] = 1;
    for (const double f : {f1, f2}) {
        const double r = std::exp(-std::numbers::pi * 80 / 16000), a1 = 2 * r * std::cos(2 * std::numbers::pi * f / 16000);
        std::vector<double> x = y;
        for (std::size_t n = 0; n < y.size(); ++n)
            y[n] = x[n] + (n >= 1 ? a1 * y[n - 1] : 0.0) - (n >= 2 ? r * r * y[n - 2] : 0.0);
    }
    return std::vector<float>(y.end() - 400, y.end());  // past the start's transient
}

TEST(LipRounding, FormantsAreTheEnvelopesFirstTwoPeaks) {
    struct Case { double f1, f2; };
    for (const Case c : {Case{700, 1200}, Case{450, 900}, Case{400, 2200}}) {
        const Formants got = FrameFormant(Resonances(c.f1, c.f2).data());
        ASSERT_TRUE(got.Known()) << c.f1;
        EXPECT_NEAR(std::exp(got.f1), c.f1, 60) << c.f1;
        EXPECT_NEAR(std::exp(got.f2), c.f2, 60) << c.f2;
    }
    const std::vector<float> silence(400, 0.0f);
    EXPECT_FALSE(FrameFormant(silence.data()).Known());
    EXPECT_EQ(FrameFormants(silence.data(), 400).size(), 3u);  // frames at 0, 160 and 320
}

TEST(LipRounding, FittingSeparatesRoundedFromSpreadVowels) {
    // Rounded vowels have a higher c2 and a lower c3; c1 is noise.
    std::vector<RoundingSample> samples;
    for (int i = 0; i < 200; ++i) {
        RoundingSample s;
        s.rounded = i % 3 == 0;
        s.features[0] = (i * 37 % 17) / 17.0 - 0.5;
        s.features[1] = (s.rounded ? 0.4 : -0.2) + (i * 13 % 11) / 40.0;
        s.features[2] = (s.rounded ? -0.3 : 0.3) + (i * 7 % 5) / 20.0;
        samples.push_back(s);
    }
    const VowelRoundingModel model = FitVowelRoundingModel(samples);
    int right = 0;
    for (const RoundingSample& s : samples) right += (RoundingChance(model, s.features) > 0.5) == s.rounded ? 1 : 0;
    EXPECT_EQ(right, 200);
    EXPECT_GT(model.weights[1], 0);
    EXPECT_LT(model.weights[2], 0);
    EXPECT_DOUBLE_EQ(RoundingChance(FitVowelRoundingModel({}), samples[0].features), 0.5);

    // One model per unrounded vowel of a pair heard; others get none.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i].heard = i % 2 == 0 ? "A:" : i % 4 == 1 ? "O:" : "s";
    const RoundingModel byVowel = FitRoundingModel(samples);
    ASSERT_EQ(byVowel.vowels.size(), 1u);
    EXPECT_GT(byVowel.vowels.at("A:").weights[1], 0);
}

}  // namespace
}  // namespace Tavora::Tool
