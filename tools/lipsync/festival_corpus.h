// Speech with exact phone timings from festival, a synthesizer other than
// the one the aligner listens with: the ground truth of the lip-sync
// evaluation and of its tests.
#pragma once

#include <string>
#include <vector>

namespace Tavora::Tool {

struct TruthPhone {
    std::string phone;  // festival's phone name ("pau", "b", "aa", ...)
    double start = 0, end = 0;
};

struct TruthUtterance {
    std::string text, voice, wav;
    std::vector<TruthPhone> phones;
    double Seconds() const { return phones.empty() ? 0 : phones.back().end; }
};

// The two US English voices of Debian's festvox-us-slt-hts and festvox-kallpc16k.
const std::vector<std::string>& FestivalVoices();

// Speaks every sentence with the voice (one festival run), writing
// folder/<voice>-<index>.wav; returns them with their phones. Throws a
// ToolError when festival or the voice is missing.
std::vector<TruthUtterance> SpeakWithFestival(const std::vector<std::string>& sentences, const std::string& voice,
                                              const std::string& folder);

}  // namespace Tavora::Tool
