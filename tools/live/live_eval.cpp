/*
 * Plays a recording into a live session chunk by chunk, collecting frames with their lags, and
 * merges runs of frames with the same dominant viseme into cues.
 */
#include "live/live_eval.h"

#include <algorithm>

#include "live/live_visemes.h"
#include "visemes/viseme_map.h"

namespace Tavora::Tool {

LiveRun RunLive(const std::vector<std::int16_t>& samples, const LiveOptions& options, std::size_t chunkFrames) {
    LiveSession session(options);
    LiveRun run;
    auto take = [&] {
        for (const LiveFrame& f : session.TakeFrames()) {
            run.frames.push_back(f);
            run.lags.push_back(session.SecondsFed() - f.time);
        }
    };
    const std::size_t channels = static_cast<std::size_t>(options.channels);
    const std::size_t frames = samples.size() / channels;
    // chunkFrames must be above zero, or at would not advance; the last chunk may be shorter.
    for (std::size_t at = 0; at < frames; at += chunkFrames) {
        session.Feed(samples.data() + at * channels, std::min(chunkFrames, frames - at));
        take();
    }
    // Finish releases the frames still waiting for lookahead, so a second take is needed.
    session.Finish();
    take();
    return run;
}

std::vector<VisemeStart> FrameVisemes(const std::vector<LiveFrame>& frames, double fps) {
    std::vector<VisemeStart> cues;
    for (const LiveFrame& f : frames) {
        const std::string viseme = kVisemeCodes[DominantViseme(f.visemes)];
        // At 50 fps a change seen at 0.10 s starts its cue at 0.09.
        if (cues.empty() || cues.back().viseme != viseme) cues.push_back({std::max(0.0, f.time - 0.5 / fps), viseme});
    }
    return cues;
}

}  // namespace Tavora::Tool
