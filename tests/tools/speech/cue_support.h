// The cue files `say` writes, as the tests read them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace Tavora::Tool::Testing {

// The centre of the longest cue with this value, in seconds; -1 when there is none.
inline double LongestCueCentre(const nlohmann::json& cues, const std::string& value) {
    double best = -1, centre = -1;
    for (const auto& c : cues["mouthCues"]) {
        const double a = c["start"], b = c["end"];
        if (c["value"] == value && b - a > best) {
            best = b - a;
            centre = 0.5 * (a + b);
        }
    }
    return centre;
}

}  // namespace Tavora::Tool::Testing
