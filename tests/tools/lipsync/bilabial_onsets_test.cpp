// Lip closures found at onsets: which onsets the model is asked about,
// what a closure turns the heard phoneme into, and how the truth labels
// an onset for fitting.
#include <gtest/gtest.h>

#include "lipsync/bilabial_onset_samples.h"
#include "lipsync/bilabial_onsets.h"
#include "lipsync/silent_closures.h"

namespace Tavora::Tool {
namespace {

// A model that hears a closure wherever the burst is voiced
// (feature 10, the burst frames' mean voicing, above 0.5) or nowhere.
OnsetModel VoicingModel(bool anywhere) {
    OnsetModel model;
    model.scale.fill(1);
    model.weights[10] = anywhere ? 0 : 40;
    model.centre[10] = 0.5;
    model.bias = anywhere ? 10 : 0;
    return model;
}

TEST(BilabialOnsets, OnlyConsonantsMistakenForBilabialsRightAfterAPauseBecomeStops) {
    std::vector<Cepstrum> cepstra(120, Cepstrum{});
    std::vector<FrameVoice> voices(120);
    for (int f = 40; f < 60; ++f) voices[static_cast<std::size_t>(f)] = {-20, 0.9f, 0.1f};  // the "n": voiced
    PhonemeTrack window{{"_", 0.0, 0.2},   {"k", 0.2, 0.3},  {"a", 0.3, 0.4}, {"_", 0.4, 0.45}, {"n", 0.4 + 0.05, 0.6},
                        {"t", 0.6, 0.65},  {"_", 0.65, 0.8}, {"s", 0.8, 0.9}, {"_", 0.9, 0.95}, {"V", 0.95, 1.1}};
    const int chosen = ChooseBilabialOnsets(window, cepstra, voices, VoicingModel(true));
    EXPECT_EQ(chosen, 3);
    // k unvoiced: p; n: m; t follows a sound, s is no candidate; the
    // vowel gets a stop of its own before it. Each starts before its release.
    const std::vector<std::string> expected{"_", "p", "a", "_", "m", "t", "_", "s", "_", "p", "V"};
    ASSERT_EQ(window.size(), expected.size());
    for (std::size_t i = 0; i < window.size(); ++i) EXPECT_EQ(window[i].phoneme, expected[i]) << i;
    EXPECT_NEAR(window[1].start, 0.2 - kSilentClosure, 1e-9);
    EXPECT_NEAR(window[0].end, window[1].start, 1e-9);
    EXPECT_NEAR(window[4].start, 0.425, 1e-9);  // half-way into the 50 ms pause
    EXPECT_NEAR(window[9].start, 0.925, 1e-9);
    EXPECT_NEAR(window[9].end, 0.98, 1e-9);
    EXPECT_NEAR(window[10].start, 0.98, 1e-9);

    // The model decides: only the voiced onset is a closure.
    PhonemeTrack again{{"_", 0.0, 0.2}, {"k", 0.2, 0.3}, {"_", 0.3, 0.4}, {"d", 0.4, 0.5}, {"a", 0.5, 1.0}};
    EXPECT_EQ(ChooseBilabialOnsets(again, cepstra, voices, VoicingModel(false)), 1);
    EXPECT_EQ(again[1].phoneme, "k");
    EXPECT_EQ(again[3].phoneme, "b");
    // Too near the end for the features: left as heard.
    PhonemeTrack late{{"_", 0.0, 1.15}, {"k", 1.15, 1.2}};
    EXPECT_EQ(ChooseBilabialOnsets(late, cepstra, voices, VoicingModel(true)), 0);
}

TEST(BilabialOnsets, FeaturesReadTheBurstTheTransitionAndTheRiseOutOfThePause) {
    std::vector<Cepstrum> cepstra(20, Cepstrum{});
    std::vector<FrameVoice> voices(20);
    for (int f = 10; f < 13; ++f) cepstra[static_cast<std::size_t>(f)] = {-2, 1.5f}, voices[static_cast<std::size_t>(f)] = {-30, 0.3f, 0.4f};
    for (int f = 13; f < 18; ++f) cepstra[static_cast<std::size_t>(f)] = {0, 0.5f};
    for (int f = 5; f < 10; ++f) cepstra[static_cast<std::size_t>(f)][0] = -8;
    Cepstrum mean{};
    mean[1] = 0.5f;
    OnsetFeatures features;
    ASSERT_TRUE(OnsetFeaturesAt(cepstra, voices, mean, 10, features));
    EXPECT_NEAR(features[0], 1.0, 1e-6);   // c1 of the burst against the mean
    EXPECT_NEAR(features[6], -1.0, 1e-6);  // c1 falling out of it
    EXPECT_NEAR(features[9], 0.4, 1e-6);   // zero crossings
    EXPECT_NEAR(features[10], 0.3, 1e-6);  // voicing
    EXPECT_NEAR(features[11], 6.0, 1e-6);  // level: -2 against the pause's -8
    EXPECT_FALSE(OnsetFeaturesAt(cepstra, voices, mean, 13, features));
}

TEST(BilabialOnsets, AnOnsetIsClosedWhenTheSoundStartingThereIsABilabial) {
    const std::vector<TruthPhone> truth{{"pau", 0.0, 0.30}, {"b", 0.30, 0.36}, {"ae", 0.36, 0.5},
                                        {"pau", 0.5, 0.7},  {"k", 0.7, 0.8},   {"m", 0.8, 0.9}};
    struct Case {
        double t;
        bool closed;
    } cases[] = {{0.25, true}, {0.30, true}, {0.20, false}, {0.36, false}, {0.68, false}, {0.79, true}};
    for (const Case& c : cases) EXPECT_EQ(TruthClosedAt(truth, c.t), c.closed) << c.t;
    const PhonemeTrack aligned{{"_", 0.0, 0.3}, {"p", 0.3, 0.4}, {"_:", 0.4, 0.6}, {"s", 0.6, 0.7}};
    EXPECT_TRUE(PhonemesClosedAt(aligned, 0.27));
    EXPECT_FALSE(PhonemesClosedAt(aligned, 0.55));
}

}  // namespace
}  // namespace Tavora::Tool
