#include "lipsync/bilabial_onsets.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "lipsync/silent_closures.h"

namespace Tavora::Tool {

namespace {

// Frames of the burst, and of the transition out of it.
constexpr int kBurstFrames = 3, kTransitionFrames = 5, kPauseFrames = 5;
// Mean voicing of the burst frames above which the stop is a b.
constexpr double kVoicedBurst = 0.6;
// How much of a vowel heard from an onset on is the stop's release.
constexpr double kReleaseInVowel = 0.03;

// The mean of cepstrum i over frames [a, b) (clamped to those there are).
double MeanOf(const std::vector<Cepstrum>& cepstra, int a, int b, int i) {
    a = std::max(a, 0);
    b = std::min(b, static_cast<int>(cepstra.size()));
    double sum = 0;
    for (int f = a; f < b; ++f) sum += cepstra[f][i];
    return b > a ? sum / (b - a) : 0;
}

}  // namespace

bool IsOnset(const PhonemeTrack& window, std::size_t i) {
    if (i >= window.size() || window[i].phoneme.empty() || window[i].phoneme[0] == '_') return false;
    return i == 0 || window[i - 1].phoneme == "_";
}

bool MayBeBilabial(const std::string& phoneme) {
    // Chosen on the development data: an onset heard as one of these is a
    // closure about one time in five; one heard as D or a one time in
    // twenty, not worth the model's errors.
    static const std::set<std::string> heard{"T", "V", "d", "f", "h", "k", "n", "t"};
    return heard.count(phoneme) > 0;
}

bool OnsetFeaturesAt(const std::vector<Cepstrum>& cepstra, const std::vector<FrameVoice>& voices, const Cepstrum& mean,
                     int onset, OnsetFeatures& features) {
    const int burstEnd = onset + kBurstFrames, transitionEnd = burstEnd + kTransitionFrames;
    if (onset < 0 || transitionEnd > static_cast<int>(std::min(cepstra.size(), voices.size()))) return false;
    features = {};
    for (int i = 0; i < 6; ++i) features[i] = MeanOf(cepstra, onset, burstEnd, i + 1) - mean[i + 1];
    for (int i = 0; i < 3; ++i)
        features[6 + i] = MeanOf(cepstra, burstEnd, transitionEnd, i + 1) - MeanOf(cepstra, onset, burstEnd, i + 1);
    double crossings = 0, voicing = 0;
    for (int f = onset; f < burstEnd; ++f) crossings += voices[f].crossings, voicing += voices[f].voicing;
    features[9] = crossings / kBurstFrames;
    features[10] = voicing / kBurstFrames;
    // How far the level rises out of the pause.
    features[11] = MeanOf(cepstra, onset, burstEnd, 0) - MeanOf(cepstra, onset - kPauseFrames, onset, 0);
    return true;
}

int ChooseBilabialOnsets(PhonemeTrack& window, const std::vector<Cepstrum>& cepstra,
                         const std::vector<FrameVoice>& voices, const OnsetModel& model, double above) {
    const Cepstrum mean = VoicedMeanCepstrum(cepstra, voices);
    int chosen = 0;
    for (std::size_t i = 0; i < window.size(); ++i) {
        TimedPhoneme& p = window[i];
        if (!IsOnset(window, i) || !MayBeBilabial(p.phoneme)) continue;
        const int onset = static_cast<int>(std::lround(p.start / kFrameSeconds));
        OnsetFeatures features;
        if (!OnsetFeaturesAt(cepstra, voices, mean, onset, features) || RoundingChance(model, features) <= above) continue;
        TimedPhoneme stop;
        stop.phoneme.assign(1, p.phoneme == "n" ? 'm' : features[10] > kVoicedBurst ? 'b' : 'p');
        if (p.phoneme == "V") {
            // A vowel heard from the release on: the stop comes before it.
            stop.start = p.start;
            stop.end = p.start = std::min(p.end, p.start + kReleaseInVowel);
            window.insert(window.begin() + static_cast<std::ptrdiff_t>(i), stop);
        } else {
            p.phoneme = stop.phoneme;
        }
        if (i > 0) StartStopBeforeRelease(window[i - 1], window[i]);
        ++chosen;
    }
    return chosen;
}

}  // namespace Tavora::Tool
