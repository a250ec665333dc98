#include "lipsync/signal_phonemes.h"

#include <algorithm>

namespace Tavora::Tool {

PhonemeTrack SignalPhonemes(const std::vector<Cepstrum>& cepstra, const std::vector<FrameVoice>& voices,
                            double startSeconds) {
    PhonemeTrack track;
    const std::size_t n = std::min(cepstra.size(), voices.size());
    if (n == 0) return track;
    // The level of the loud part of the speech, to judge quiet frames by.
    std::vector<float> levels;
    for (std::size_t i = 0; i < n; ++i) levels.push_back(voices[i].decibels);
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(n * 95 / 100), levels.end());
    const float loud = levels[n * 95 / 100];
    std::vector<const char*> classes(n);
    for (std::size_t i = 0; i < n; ++i) {
        const FrameVoice& v = voices[i];
        const Cepstrum& c = cepstra[i];
        const char* phoneme = "_";
        if (v.decibels > std::max(-55.0f, loud - 35.0f)) {
            if (v.voicing > 0.5f) {
                if (v.decibels < loud - 15.0f) phoneme = "m";
                else phoneme = c[2] > 0.0f ? "u:" : "a";
            } else if (v.crossings > 0.25f) {
                phoneme = "s";
            }
        }
        classes[i] = phoneme;
    }
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i;
        while (j < n && classes[j] == classes[i]) ++j;
        TimedPhoneme p;
        p.phoneme = classes[i];
        p.start = startSeconds + static_cast<double>(i) * kFrameSeconds;
        p.end = startSeconds + static_cast<double>(j) * kFrameSeconds;
        track.push_back(p);
        i = j;
    }
    return track;
}

}  // namespace Tavora::Tool
