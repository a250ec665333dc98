#include "serve/say_speech.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "live/live_gestures.h"
#include "live/live_session.h"
#include "visemes/coarticulation.h"
#include "visemes/viseme_map.h"

namespace Tavora::Tool {

SpokenText SpeakText(const std::string& text, const std::string& voice, double fps) {
    return SpeechFrames(Synthesize(text, voice, kDefaultRate), fps);
}

SpokenText SpeechFrames(Speech speech, double fps) {
    StartAtClosures(speech);  // the lips shut while a stop is silent, as in say
    const VisemeMap map = BuiltinVisemeMap();
    const std::vector<VisemeSpan> spans = TimeVisemes(speech.phonemes, map, speech.Seconds());
    SpokenText spoken;
    spoken.sampleRate = speech.sampleRate;
    spoken.samples = std::move(speech.samples);
    const double seconds = spans.empty() ? 0.0 : spans.back().end;
    const auto count = static_cast<std::size_t>(std::floor(seconds * fps)) + 1;
    const std::array<const char*, 15>& names = LiveVisemeNames();
    std::size_t at = 0;  // the span that holds the frame's time
    LiveGestures gestures;
    for (std::size_t f = 0; f < count; ++f) {
        const double t = static_cast<double>(f) / fps;
        while (at + 1 < spans.size() && spans[at].end <= t) ++at;
        // A span weighs nothing beyond its neighbours' centres: only the
        // span at t and its two neighbours can.
        LiveFrame frame;
        frame.time = t;
        for (std::size_t i = at > 0 ? at - 1 : 0; i < std::min(spans.size(), at + 2); ++i) {
            const auto code = std::find_if(names.begin(), names.end(),
                                           [&](const char* name) { return spans[i].viseme == name; });
            if (code == names.end()) continue;
            float& w = frame.visemes[static_cast<std::size_t>(code - names.begin())];
            w = std::min(1.0f, w + SpanWeight(spans, i, t));
        }
        AddGestures(gestures, frame);
        spoken.frames.push_back({t, LiveFrameJson(frame)});
    }
    return spoken;
}

}  // namespace Tavora::Tool
