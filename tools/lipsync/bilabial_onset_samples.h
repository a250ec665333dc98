// The samples the bilabial-onset model is fitted on: the onsets that
// recognition (without the closure choice) hears in a recording, each
// with its features and whether the truth has a lip closure there.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lipsync/bilabial_onsets.h"
#include "lipsync/festival_corpus.h"

namespace Tavora::Tool {

struct OnsetSample {
    std::string heard;  // the phoneme recognition heard (espeak-ng name)
    OnsetFeatures features{};
    bool closed = false;
};

// The onsets of wav whose phoneme may be a misheard bilabial (all onsets
// when `all`), labelled by closedAt(time of the onset in seconds).
std::vector<OnsetSample> OnsetSamples(const std::string& wav, const std::function<bool(double)>& closedAt, bool all);

// Whether festival's phones have a bilabial at an onset at time t: the
// phone sounding just after t, or the first one after the pause there.
bool TruthClosedAt(const std::vector<TruthPhone>& truth, double t);

// The same against phonemes (espeak-ng names), as an alignment to the
// transcript gives them.
bool PhonemesClosedAt(const PhonemeTrack& phonemes, double t);

// The samples of the development data: festival's development sentences
// in both voices and espeak-ng's at its own rate and at 8 kHz (spoken into
// folder), labelled by their phones, and the development part of the
// telephone prompts (when installed), labelled by their alignment to
// their transcripts. Throws a ToolError when festival is missing.
std::vector<OnsetSample> DevelopmentOnsetSamples(const std::string& folder, bool all);

// Logistic regression on the samples (as the rounding model's).
OnsetModel FitOnsetModel(const std::vector<OnsetSample>& samples);

}  // namespace Tavora::Tool
