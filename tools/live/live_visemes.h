// The viseme weights of one moment of a stream, from the phones heard up
// to some later moment: the offline rules (visemes/coarticulation) applied
// to the phones around that moment, with the last phone heard taken to go
// on past what has been heard, so that the weights depend on nothing
// beyond it.
#pragma once

#include <array>

#include "visemes/timed_phoneme.h"
#include "visemes/viseme_map.h"

namespace Tavora::Tool {

// Weights of kVisemeCodes at time t (seconds), each in [0, 1], from
// phones (in time order) that cover the stream up to heard >= t. final:
// the stream ends at heard.
std::array<float, 15> VisemeWeightsAt(const PhonemeTrack& phones, double heard, bool final, double t,
                                      const VisemeMap& map);

// The index in kVisemeCodes of the heaviest weight (silence on a tie).
std::size_t DominantViseme(const std::array<float, 15>& weights);

}  // namespace Tavora::Tool
