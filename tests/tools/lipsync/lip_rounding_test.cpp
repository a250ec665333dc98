// Choosing between a confusable pair's vowels by the rounding heard in them.
#include <gtest/gtest.h>

#include "lipsync/lip_rounding.h"

namespace Tavora::Tool {
namespace {

// A model that hears rounding in a high c1 alone.
RoundingModel C1Model() {
    RoundingModel model;
    model.scale.fill(1);
    model.weights[0] = 10;
    return model;
}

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
    ChooseRounding(window, cepstra, {}, C1Model());
    const char* expected[] = {"O:", "I", "u:", "s", "oU"};
    for (std::size_t i = 0; i < window.size(); ++i) EXPECT_EQ(window[i].phoneme, expected[i]) << i;
    EXPECT_DOUBLE_EQ(window[4].start, 0.8);
    EXPECT_DOUBLE_EQ(window[4].end, 1.0);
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
    const RoundingModel model = FitRoundingModel(samples);
    int right = 0;
    for (const RoundingSample& s : samples) right += (RoundingChance(model, s.features) > 0.5) == s.rounded ? 1 : 0;
    EXPECT_EQ(right, 200);
    EXPECT_GT(model.weights[1], 0);
    EXPECT_LT(model.weights[2], 0);
    EXPECT_DOUBLE_EQ(RoundingChance(FitRoundingModel({}), samples[0].features), 0.5);
}

}  // namespace
}  // namespace Tavora::Tool
