/*
 * Returns the middle of the 10 ms step with the least energy in the search range before the limit,
 * or the full length when the recording fits.
 */
#include "lipsync/windows.h"

#include <limits>

#include "lipsync/audio_input.h"

namespace Tavora::Tool {

std::size_t QuietCut(const std::vector<float>& samples, double maxSeconds, double searchSeconds) {
    const std::size_t maxLength = static_cast<std::size_t>(maxSeconds * kSpeechRate);
    if (samples.size() <= maxLength) return samples.size();
    const std::size_t step = kSpeechRate / 100;
    // searchSeconds must not exceed maxSeconds, as a negative start has no size_t value.
    const std::size_t from = static_cast<std::size_t>((maxSeconds - searchSeconds) * kSpeechRate);
    std::size_t best = maxLength;
    double quietest = std::numeric_limits<double>::infinity();
    for (std::size_t s = from; s + step <= maxLength; s += step) {
        double energy = 0;
        for (std::size_t i = s; i < s + step; ++i) energy += static_cast<double>(samples[i]) * samples[i];
        // Strictly less, so the earliest of equally quiet steps wins.
        if (energy < quietest) quietest = energy, best = s + step / 2;
    }
    return best;
}

}  // namespace Tavora::Tool
