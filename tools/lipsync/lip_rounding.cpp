#include "lipsync/lip_rounding.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Tavora::Tool {

Cepstrum VoicedMeanCepstrum(const std::vector<Cepstrum>& cepstra, const std::vector<FrameVoice>& voices) {
    Cepstrum mean{};
    int n = 0;
    for (const bool voicedOnly : {true, false}) {
        for (std::size_t f = 0; f < cepstra.size(); ++f) {
            if (voicedOnly && (f >= voices.size() || !IsVoicedSpeech(voices[f]))) continue;
            for (int i = 0; i < kCepstra; ++i) mean[i] += cepstra[f][i];
            ++n;
        }
        if (n > 0) break;
    }
    for (float& c : mean) c = n > 0 ? c / static_cast<float>(n) : 0.0f;
    return mean;
}

bool VowelFeatures(const std::vector<Cepstrum>& cepstra, const Cepstrum& mean, int start, int end,
                   RoundingFeatures& features) {
    end = std::min(end, static_cast<int>(cepstra.size()));
    start = std::max(start, 0);
    if (end <= start) return false;
    const int quarter = (end - start) / 4;
    const int a = start + quarter, b = std::max(a + 1, end - quarter);
    features.fill(0);
    for (int f = a; f < b; ++f)
        for (int i = 0; i < kRoundingFeatures; ++i) features[i] += cepstra[f][i + 1] - mean[i + 1];
    for (double& x : features) x /= b - a;
    return true;
}

double RoundingChance(const RoundingModel& model, const RoundingFeatures& features) {
    double z = model.bias;
    for (int i = 0; i < kRoundingFeatures; ++i)
        if (model.scale[i] > 0) z += model.weights[i] * (features[i] - model.centre[i]) / model.scale[i];
    return 1 / (1 + std::exp(-z));
}

namespace {

// Confusable pairs: the unrounded vowel recognition hears, its rounded twin.
const std::map<std::string, std::string>& Pairs() {
    static const std::map<std::string, std::string> pairs{{"A:", "O:"}, {"I", "u:"}, {"E", "oU"}};
    return pairs;
}

}  // namespace

bool IsRoundedVowel(const std::string& phoneme) {
    for (const auto& [open, rounded] : Pairs())
        if (rounded == phoneme) return true;
    return false;
}

std::string RoundingPartner(const std::string& phoneme) {
    for (const auto& [open, rounded] : Pairs()) {
        if (open == phoneme) return rounded;
        if (rounded == phoneme) return open;
    }
    return "";
}

void ChooseRounding(PhonemeTrack& window, const std::vector<Cepstrum>& cepstra, const std::vector<FrameVoice>& voices,
                    const RoundingModel& model, double above) {
    const Cepstrum mean = VoicedMeanCepstrum(cepstra, voices);
    for (TimedPhoneme& p : window) {
        const std::string partner = RoundingPartner(p.phoneme);
        RoundingFeatures features;
        if (partner.empty() || IsRoundedVowel(p.phoneme) || !VowelFeatures(cepstra, mean, static_cast<int>(std::lround(p.start / kFrameSeconds)),
                                              static_cast<int>(std::lround(p.end / kFrameSeconds)), features))
            continue;
        if (RoundingChance(model, features) > above) p.phoneme = partner;
    }
}

}  // namespace Tavora::Tool
