#include "live/live_visemes.h"

#include <algorithm>
#include <cstring>

#include "visemes/coarticulation.h"

namespace Tavora::Tool {

namespace {

// Phones that end this long before t cannot change its weights: no span
// reaches further through the rules (transitions of at most 80 ms, spans
// joined or widened by less than 50 ms).
constexpr double kPast = 0.6;
// How long the last phone heard is taken to go on: past the transitions
// and the silence carved at the end, so that neither reaches t.
constexpr double kGoesOn = 0.3;

std::size_t CodeIndex(const std::string& code) {
    for (std::size_t i = 0; i < kVisemeCodes.size(); ++i)
        if (code == kVisemeCodes[i]) return i;
    return 0;
}

}  // namespace

std::array<float, 15> VisemeWeightsAt(const PhonemeTrack& phones, double heard, bool final, double t,
                                      const VisemeMap& map) {
    std::array<float, 15> weights{};
    PhonemeTrack near;
    for (const TimedPhoneme& p : phones)
        if (p.end > t - kPast && p.start < heard) near.push_back(p);
    if (!near.empty()) near.back().end = final ? std::min(near.back().end, heard) : heard + kGoesOn;
    const double length = final ? heard : heard + kGoesOn;
    const std::vector<VisemeSpan> spans = TimeVisemes(near, map, length);
    std::size_t j = 0;
    while (j + 1 < spans.size() && spans[j].end <= t) ++j;
    // Only the span at t and its neighbours weigh anything there.
    for (std::size_t i = j > 0 ? j - 1 : 0; i <= j + 1 && i < spans.size(); ++i)
        weights[CodeIndex(spans[i].viseme)] += SpanWeight(spans, i, t);
    for (float& w : weights) w = std::min(w, 1.0f);
    if (spans.empty()) weights[0] = 1;
    return weights;
}

std::size_t DominantViseme(const std::array<float, 15>& weights) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < weights.size(); ++i)
        if (weights[i] > weights[best]) best = i;
    return best;
}

}  // namespace Tavora::Tool
