#include "serve/say_speech.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "speech/espeak_synth.h"
#include "visemes/coarticulation.h"
#include "visemes/viseme_map.h"

namespace Tavora::Tool {

namespace {

// One frame as a JSON line, in the form of the live stream's frames.
std::string FrameJson(double time, const std::map<std::string, float>& weights) {
    nlohmann::json visemes = nlohmann::json::object();
    for (const char* code : kVisemeCodes) {
        const auto w = weights.find(code);
        visemes[code] = w == weights.end() ? 0.0f : w->second;
    }
    return nlohmann::json{{"time", time},
                          {"visemes", visemes},
                          {"blink", 0},
                          {"head", {{"turn", 0}, {"nod", 0}, {"tilt", 0}}}}
        .dump();
}

}  // namespace

SpokenText SpeakText(const std::string& text, const std::string& voice, double fps) {
    Speech speech = Synthesize(text, voice, kDefaultRate);
    const VisemeMap map = BuiltinVisemeMap();
    const std::vector<VisemeSpan> spans = TimeVisemes(speech.phonemes, map, speech.Seconds());
    SpokenText spoken;
    spoken.sampleRate = speech.sampleRate;
    spoken.samples = std::move(speech.samples);
    const double seconds = spans.empty() ? 0.0 : spans.back().end;
    const auto count = static_cast<std::size_t>(std::floor(seconds * fps)) + 1;
    std::size_t at = 0;  // the span that holds the frame's time
    for (std::size_t f = 0; f < count; ++f) {
        const double t = static_cast<double>(f) / fps;
        while (at + 1 < spans.size() && spans[at].end <= t) ++at;
        // A span weighs nothing beyond its neighbours' centres: only the
        // span at t and its two neighbours can.
        std::map<std::string, float> weights;
        for (std::size_t i = at > 0 ? at - 1 : 0; i < std::min(spans.size(), at + 2); ++i)
            weights[spans[i].viseme] += SpanWeight(spans, i, t);
        for (auto& [code, w] : weights) w = std::min(w, 1.0f);
        spoken.frames.push_back({t, FrameJson(t, weights)});
    }
    return spoken;
}

}  // namespace Tavora::Tool
