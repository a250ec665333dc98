// Lip rounding heard in a vowel's sound. Phone recognition with the US
// English model often hears a rounded vowel as its open or spread
// neighbour (AO as AA, UW as IH, OW as EH): a rounded vowel has a low second
// formant. For each vowel of such a pair that recognition hears, a
// logistic model of its own on the vowel's mean cepstrum and formants
// (less the means of the window's voiced frames, so the speaker's own
// colour cancels) gives the chance that its lips are rounded, and that
// chance picks the pair's rounded member. (Turning vowels heard rounded
// into their unrounded twins costs more than it gains: recognition is
// right there far more often.) The coefficients are fitted on festival
// speaking prose that the lip-sync evaluation does not use
// (script/fit-lip-rounding).
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "lipsync/lip_rounding_formants.h"
#include "lipsync/mfcc.h"
#include "lipsync/voicing.h"
#include "visemes/timed_phoneme.h"

namespace Tavora::Tool {

// c1..c12, then log F1 and log F2, each against the window's voiced mean.
constexpr int kCepstralFeatures = kCepstra - 1;
constexpr int kRoundingFeatures = kCepstralFeatures + 2;
using RoundingFeatures = std::array<double, kRoundingFeatures>;

struct VowelRoundingModel {
    RoundingFeatures centre{}, scale{}, weights{};  // feature i counts as (x - centre) / scale
    double bias = 0;
};

// The models by the unrounded vowel recognition heard (espeak-ng names);
// a vowel without one is left as heard.
struct RoundingModel {
    std::map<std::string, VowelRoundingModel> vowels;
};

// The models fitted by script/fit-lip-rounding.
const RoundingModel& BuiltinRoundingModel();

// The mean of the cepstra of voiced frames (all frames when none is voiced).
Cepstrum VoicedMeanCepstrum(const std::vector<Cepstrum>& cepstra, const std::vector<FrameVoice>& voices);

// The mean formants of voiced frames whose formants are known (zero when none is).
Formants VoicedMeanFormants(const std::vector<Formants>& formants, const std::vector<FrameVoice>& voices);

// The cepstral features of frames [start, end) (their middle half, where
// the vowel is steadiest) against the window's voiced mean, the formant
// features zero. False when there are no frames.
bool VowelFeatures(const std::vector<Cepstrum>& cepstra, const Cepstrum& mean, int start, int end,
                   RoundingFeatures& features);

// The formant features of frames [start, end) (their middle half's frames
// with known formants) against the voiced mean; left as they are when
// none is known.
void AddFormantFeatures(const std::vector<Formants>& formants, const Formants& mean, int start, int end,
                        RoundingFeatures& features);

// What a window's vowels are judged by: its cepstra, formants and voicing.
struct WindowSound {
    std::vector<Cepstrum> cepstra;
    std::vector<Formants> formants;
    std::vector<FrameVoice> voices;
};
WindowSound AnalyseWindowSound(const float* samples, std::size_t count, std::vector<FrameVoice> voices);

// All the features of frames [start, end). False when there are no frames.
bool VowelSoundFeatures(const WindowSound& sound, const Cepstrum& meanCepstrum, const Formants& meanFormants,
                        int start, int end, RoundingFeatures& features);

double RoundingChance(const VowelRoundingModel& model, const RoundingFeatures& features);

// The other member of a confusable pair (the rounded one for a vowel
// heard unrounded, and the reverse), "" for any other phoneme (espeak-ng
// names).
std::string RoundingPartner(const std::string& phoneme);
bool IsRoundedVowel(const std::string& phoneme);

// The chance of rounding above which an unrounded vowel of a pair is
// shown rounded, chosen on the development sentences: few of the vowels
// heard unrounded are rounded (one in ten or twenty), so the models'
// chances seldom reach one half, and a vowel shown round by mistake costs
// less than a rounded one shown open.
constexpr double kRoundedAbove = 0.08;

// Each unrounded vowel of a confusable pair in window (times in seconds
// from the cepstra's first frame) turned into its rounded twin where the
// model's chance of rounding is above `above`.
void ChooseRounding(PhonemeTrack& window, const WindowSound& sound, const RoundingModel& model,
                    double above = kRoundedAbove);

// A vowel as recognition heard it, its features and whether its lips
// were rounded, for fitting.
struct RoundingSample {
    std::string heard;
    RoundingFeatures features{};
    bool rounded = false;
};

// Logistic regression by gradient descent on the standardised features,
// with a light weight penalty.
VowelRoundingModel FitVowelRoundingModel(const std::vector<RoundingSample>& samples);

// One model for each unrounded vowel of a pair among the samples' heard ones.
RoundingModel FitRoundingModel(const std::vector<RoundingSample>& samples);

}  // namespace Tavora::Tool
