// Lip rounding heard in a vowel's sound. Phone recognition with the US
// English model often hears a rounded vowel as its open or spread
// neighbour (AO as AA, UW as IH, OW as EH): a rounded vowel has a low second
// formant, which shows in the cepstrum. A logistic model on a vowel's mean
// cepstrum (less the mean of the window's voiced frames, so the speaker's
// own colour cancels) gives the chance that its lips are rounded; where
// recognition heard one of a confusable pair, that chance picks the
// pair's rounded member. (Turning vowels heard rounded into their
// unrounded twins costs more than it gains: recognition is right there
// far more often.) The model's coefficients are fitted on the development
// sentences of the lip-sync evaluation (script/fit-lip-rounding).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "lipsync/mfcc.h"
#include "lipsync/voicing.h"
#include "visemes/timed_phoneme.h"

namespace Tavora::Tool {

constexpr int kRoundingFeatures = kCepstra - 1;  // c1..c12
using RoundingFeatures = std::array<double, kRoundingFeatures>;

struct RoundingModel {
    RoundingFeatures centre{}, scale{}, weights{};  // feature i counts as (x - centre) / scale
    double bias = 0;
};

// The model fitted on the development sentences.
const RoundingModel& BuiltinRoundingModel();

// The mean of the cepstra of voiced frames (all frames when none is voiced).
Cepstrum VoicedMeanCepstrum(const std::vector<Cepstrum>& cepstra, const std::vector<FrameVoice>& voices);

// The features of frames [start, end) (their middle half, where the vowel
// is steadiest) against the window's voiced mean. False when there are no frames.
bool VowelFeatures(const std::vector<Cepstrum>& cepstra, const Cepstrum& mean, int start, int end,
                   RoundingFeatures& features);

double RoundingChance(const RoundingModel& model, const RoundingFeatures& features);

// The other member of a confusable pair (the rounded one for a vowel
// heard unrounded, and the reverse), "" for any other phoneme (espeak-ng
// names).
std::string RoundingPartner(const std::string& phoneme);
bool IsRoundedVowel(const std::string& phoneme);

// The chance of rounding above which an unrounded vowel of a pair is
// shown rounded: chosen on the development sentences (0.5 rounds more
// of slt's vowels but costs kal's coarse figure).
constexpr double kRoundedAbove = 0.6;

// Each unrounded vowel of a confusable pair in window (times in seconds
// from the cepstra's first frame) turned into its rounded twin where the
// model's chance of rounding is above `above`.
void ChooseRounding(PhonemeTrack& window, const std::vector<Cepstrum>& cepstra, const std::vector<FrameVoice>& voices,
                    const RoundingModel& model, double above = kRoundedAbove);

// A vowel's features with whether its lips were rounded, for fitting.
struct RoundingSample {
    RoundingFeatures features{};
    bool rounded = false;
};

// Logistic regression by gradient descent on the standardised features,
// with a light weight penalty.
RoundingModel FitRoundingModel(const std::vector<RoundingSample>& samples);

}  // namespace Tavora::Tool
