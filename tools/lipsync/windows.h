// Cutting a long recording into windows of tens of seconds, each ending at
// the quietest moment near its nominal end, so that no word is cut when
// the speaker pauses there.
#pragma once

#include <cstddef>
#include <vector>

namespace Tavora::Tool {

// Where to cut samples (16 kHz) so that the first part is at most
// maxSeconds long and at least maxSeconds - searchSeconds (or all of them
// when they are shorter): the start of the quietest 10 ms there.
std::size_t QuietCut(const std::vector<float>& samples, double maxSeconds, double searchSeconds);

}  // namespace Tavora::Tool
