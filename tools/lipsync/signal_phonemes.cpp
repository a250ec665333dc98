#include "lipsync/signal_phonemes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Tavora::Tool {

namespace {

// Per frame: level against the loud part of the speech (dB, floored at
// -40 so that a recording's noise floor counts as silence), voicing, zero
// crossings, and cepstra 1 to 4 less their mean.
constexpr int kFeatures = 7;
using Features = std::array<float, kFeatures>;

// The six mouth classes as Gaussians (mean and spread of each feature,
// and how often the class occurs), measured on the development sentences
// of the evaluation; the phoneme that stands for each.
struct MouthClass {
    const char* phoneme;
    float share;
    Features mean, spread;
};
constexpr MouthClass kClasses[] = {
    {"_", 2147, {-39.8f, 0.606f, 0.120f, -0.645f, 0.250f, -0.034f, 0.254f}, {4.0f, 0.264f, 0.065f, 0.390f, 0.335f, 0.237f, 0.161f}},
    {"m", 719, {-24.3f, 0.647f, 0.067f, -0.145f, 0.278f, 0.063f, 0.326f}, {14.2f, 0.269f, 0.068f, 0.761f, 0.501f, 0.311f, 0.282f}},
    {"f", 259, {-25.6f, 0.404f, 0.310f, -1.181f, -0.234f, -0.214f, 0.125f}, {9.8f, 0.260f, 0.161f, 0.637f, 0.380f, 0.328f, 0.210f}},
    {"a", 1881, {-3.3f, 0.893f, 0.069f, 0.526f, -0.528f, 0.189f, -0.357f}, {4.2f, 0.139f, 0.030f, 0.491f, 0.533f, 0.624f, 0.300f}},
    {"u:", 737, {-2.6f, 0.920f, 0.058f, 1.058f, -0.105f, -0.157f, -0.478f}, {3.2f, 0.121f, 0.020f, 0.414f, 0.404f, 0.412f, 0.356f}},
    {"n", 2193, {-15.0f, 0.642f, 0.252f, -0.533f, 0.172f, -0.217f, 0.039f}, {11.7f, 0.292f, 0.262f, 1.418f, 0.521f, 0.502f, 0.417f}},
};
constexpr int kClassCount = static_cast<int>(std::size(kClasses));

int MostLikely(const Features& x) {
    int best = 0;
    double bestLog = -1e300;
    for (int c = 0; c < kClassCount; ++c) {
        double log = std::log(kClasses[c].share);
        for (int k = 0; k < kFeatures; ++k) {
            const double z = (x[k] - kClasses[c].mean[k]) / kClasses[c].spread[k];
            log -= 0.5 * z * z + std::log(kClasses[c].spread[k]);
        }
        if (log > bestLog) bestLog = log, best = c;
    }
    return best;
}

}  // namespace

PhonemeTrack SignalPhonemes(const std::vector<Cepstrum>& cepstra, const std::vector<FrameVoice>& voices,
                            double startSeconds) {
    PhonemeTrack track;
    const std::size_t n = std::min(cepstra.size(), voices.size());
    if (n == 0) return track;
    std::vector<float> levels;
    for (std::size_t i = 0; i < n; ++i) levels.push_back(voices[i].decibels);
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(n * 95 / 100), levels.end());
    const float loud = levels[n * 95 / 100];
    double mean[5] = {};
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 1; k <= 4; ++k) mean[k] += cepstra[i][k] / static_cast<double>(n);
    std::vector<int> classes(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Features x{std::max(voices[i].decibels - loud, -40.0f), voices[i].voicing, voices[i].crossings,
                         static_cast<float>(cepstra[i][1] - mean[1]), static_cast<float>(cepstra[i][2] - mean[2]),
                         static_cast<float>(cepstra[i][3] - mean[3]), static_cast<float>(cepstra[i][4] - mean[4])};
        classes[i] = MostLikely(x);
    }
    // The most frequent class over five frames, so that single frames do
    // not flicker.
    std::vector<int> smooth(n);
    for (std::size_t i = 0; i < n; ++i) {
        int votes[kClassCount] = {};
        for (std::size_t j = i >= 2 ? i - 2 : 0; j <= std::min(n - 1, i + 2); ++j) ++votes[classes[j]];
        smooth[i] = static_cast<int>(std::max_element(votes, votes + kClassCount) - votes);
        if (votes[classes[i]] == votes[smooth[i]]) smooth[i] = classes[i];
    }
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i;
        while (j < n && smooth[j] == smooth[i]) ++j;
        TimedPhoneme p;
        p.phoneme = kClasses[smooth[i]].phoneme;
        p.start = startSeconds + static_cast<double>(i) * kFrameSeconds;
        p.end = startSeconds + static_cast<double>(j) * kFrameSeconds;
        track.push_back(p);
        i = j;
    }
    return track;
}

}  // namespace Tavora::Tool
