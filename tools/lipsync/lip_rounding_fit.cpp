/*
 * Fits one logistic model per unrounded vowel from labelled samples. The samples are grouped by
 * the vowel heard, each group's features are standardised, and gradient descent then adjusts
 * weights and bias using the same RoundingChance that later judges vowels.
 */
#include <algorithm>
#include <cmath>
#include <map>

#include "lipsync/lip_rounding.h"

namespace Tavora::Tool {

namespace {

// Each feature's mean and standard deviation over the samples.
void Standardise(const std::vector<RoundingSample>& samples, VowelRoundingModel& model) {
    const double n = static_cast<double>(samples.size());
    for (int i = 0; i < kRoundingFeatures; ++i) {
        double sum = 0, squares = 0;
        for (const RoundingSample& s : samples) sum += s.features[i], squares += s.features[i] * s.features[i];
        model.centre[i] = sum / n;
        // The floor keeps rounding errors from giving a negative variance and holds the scale at
        // 1e-6 or more, so a constant feature cannot cause a division by zero.
        model.scale[i] = std::sqrt(std::max(1e-12, squares / n - model.centre[i] * model.centre[i]));
    }
}

}  // namespace

VowelRoundingModel FitVowelRoundingModel(const std::vector<RoundingSample>& samples) {
    VowelRoundingModel model;
    if (samples.empty()) return model;
    // Must precede the descent: RoundingChance ignores features whose scale is still 0, and the
    // gradient divides by it.
    Standardise(samples, model);
    constexpr int kSteps = 3000;
    constexpr double kRate = 0.5, kPenalty = 1e-3;
    const double n = static_cast<double>(samples.size());
    for (int step = 0; step < kSteps; ++step) {
        RoundingFeatures gradient{};
        double biasGradient = 0;
        for (const RoundingSample& s : samples) {
            // With zero weights the chance is 0.5. One rounded sample in four gives a mean error
            // of 0.25, so the first step moves the bias to -0.125.
            const double error = RoundingChance(model, s.features) - (s.rounded ? 1.0 : 0.0);
            for (int i = 0; i < kRoundingFeatures; ++i)
                gradient[i] += error * (s.features[i] - model.centre[i]) / model.scale[i];
            biasGradient += error;
        }
        // The penalty spares the bias, which stays free to follow the share of rounded samples.
        for (int i = 0; i < kRoundingFeatures; ++i)
            model.weights[i] -= kRate * (gradient[i] / n + kPenalty * model.weights[i]);
        model.bias -= kRate * biasGradient / n;
    }
    return model;
}

RoundingModel FitRoundingModel(const std::vector<RoundingSample>& samples) {
    std::map<std::string, std::vector<RoundingSample>> byVowel;
    for (const RoundingSample& s : samples)
        if (!RoundingPartner(s.heard).empty() && !IsRoundedVowel(s.heard)) byVowel[s.heard].push_back(s);
    RoundingModel model;
    for (const auto& [vowel, own] : byVowel) model.vowels[vowel] = FitVowelRoundingModel(own);
    return model;
}

}  // namespace Tavora::Tool
