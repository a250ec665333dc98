/*
 * Compares each vowel's sound with the average of its window and swaps a vowel heard unrounded for
 * its rounded twin where a logistic model finds that likely enough. The window's cepstra, formants
 * and voicing are gathered once, and ChooseRounding takes both voiced means from them before it
 * visits the phonemes. Each candidate's features then come from the middle of its frames, cepstral
 * part first, and go to the model stored under the vowel that was heard. Only the phoneme's name
 * changes; its times stay.
 */
#include "lipsync/lip_rounding.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Tavora::Tool {

Cepstrum VoicedMeanCepstrum(const std::vector<Cepstrum>& cepstra, const std::vector<FrameVoice>& voices) {
    Cepstrum mean{};
    int n = 0;
    // The second pass, over all frames, runs only when the first counted none, so the sums still
    // start from zero there.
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

namespace {

// The middle half [a, b) of frames [start, end), clipped to [0, size):
// false when none is left.
bool MiddleHalf(int start, int end, std::size_t size, int& a, int& b) {
    end = std::min(end, static_cast<int>(size));
    start = std::max(start, 0);
    if (end <= start) return false;
    // Clipping comes first, so the quarters are of what lies inside the window. Frames 10 to 20
    // give a quarter of 2 and the range [12, 18); a single frame keeps itself.
    const int quarter = (end - start) / 4;
    a = start + quarter;
    b = std::max(a + 1, end - quarter);
    return true;
}

}  // namespace

bool VowelFeatures(const std::vector<Cepstrum>& cepstra, const Cepstrum& mean, int start, int end,
                   RoundingFeatures& features) {
    int a = 0, b = 0;
    if (!MiddleHalf(start, end, cepstra.size(), a, b)) return false;
    // Clears the formant features too: if AddFormantFeatures later finds nothing known, their 0
    // reads as "equal to the voiced mean".
    features.fill(0);
    for (int f = a; f < b; ++f)
        for (int i = 0; i < kCepstralFeatures; ++i) features[i] += cepstra[f][i + 1] - mean[i + 1];
    for (int i = 0; i < kCepstralFeatures; ++i) features[i] /= b - a;
    return true;
}

Formants VoicedMeanFormants(const std::vector<Formants>& formants, const std::vector<FrameVoice>& voices) {
    double f1 = 0, f2 = 0;
    int n = 0;
    for (std::size_t f = 0; f < formants.size() && f < voices.size(); ++f) {
        if (!formants[f].Known() || !IsVoicedSpeech(voices[f])) continue;
        f1 += formants[f].f1, f2 += formants[f].f2;
        ++n;
    }
    // Unlike the cepstral mean, this does not fall back to unvoiced frames. The zero result fails
    // Known(), which makes AddFormantFeatures leave the features alone.
    if (n == 0) return {};
    return {static_cast<float>(f1 / n), static_cast<float>(f2 / n)};
}

void AddFormantFeatures(const std::vector<Formants>& formants, const Formants& mean, int start, int end,
                        RoundingFeatures& features) {
    int a = 0, b = 0;
    if (!mean.Known() || !MiddleHalf(start, end, formants.size(), a, b)) return;
    double f1 = 0, f2 = 0;
    int n = 0;
    for (int f = a; f < b; ++f) {
        if (!formants[f].Known()) continue;
        f1 += formants[f].f1, f2 += formants[f].f2;
        ++n;
    }
    if (n == 0) return;
    features[kCepstralFeatures] = f1 / n - mean.f1;
    features[kCepstralFeatures + 1] = f2 / n - mean.f2;
}

WindowSound AnalyseWindowSound(const float* samples, std::size_t count, std::vector<FrameVoice> voices) {
    return {ComputeMfcc(std::vector<float>(samples, samples + count)), FrameFormants(samples, count), std::move(voices)};
}

bool VowelSoundFeatures(const WindowSound& sound, const Cepstrum& meanCepstrum, const Formants& meanFormants,
                        int start, int end, RoundingFeatures& features) {
    // VowelFeatures has to run first, because it resets the whole array. Unknown formants do not
    // make the call fail.
    if (!VowelFeatures(sound.cepstra, meanCepstrum, start, end, features)) return false;
    AddFormantFeatures(sound.formants, meanFormants, start, end, features);
    return true;
}

double RoundingChance(const VowelRoundingModel& model, const RoundingFeatures& features) {
    double z = model.bias;
    // A feature with scale 0 is skipped, which avoids dividing by zero; a default model thus gives
    // 0.5 for any input. A threshold of 0.08 corresponds to z of about -2.44.
    for (int i = 0; i < kRoundingFeatures; ++i)
        if (model.scale[i] > 0) z += model.weights[i] * (features[i] - model.centre[i]) / model.scale[i];
    return 1 / (1 + std::exp(-z));
}

namespace {

// Confusable pairs: the unrounded vowel recognition hears, its rounded twin.
const std::map<std::string, std::string>& Pairs() {
    // No vowel stands in two pairs, so the lookup has one answer from either side. A new pair also
    // needs a model under its unrounded vowel before ChooseRounding acts on it.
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

void ChooseRounding(PhonemeTrack& window, const WindowSound& sound, const RoundingModel& model, double above) {
    const Cepstrum mean = VoicedMeanCepstrum(sound.cepstra, sound.voices);
    const Formants meanFormants = VoicedMeanFormants(sound.formants, sound.voices);
    for (TimedPhoneme& p : window) {
        const std::string partner = RoundingPartner(p.phoneme);
        RoundingFeatures features;
        // The tests run in this order, and features holds no values until the last one succeeds.
        // Rounding to the nearest frame matters: 0.29 / 0.01 comes out just under 29 and would be
        // truncated to 28.
        if (partner.empty() || IsRoundedVowel(p.phoneme) ||
            !VowelSoundFeatures(sound, mean, meanFormants, static_cast<int>(std::lround(p.start / kFrameSeconds)),
                                static_cast<int>(std::lround(p.end / kFrameSeconds)), features))
            continue;
        const auto found = model.vowels.find(p.phoneme);
        if (found != model.vowels.end() && RoundingChance(found->second, features) > above) p.phoneme = partner;
    }
}

}  // namespace Tavora::Tool
