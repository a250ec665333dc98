// A recording through a LiveSession as a stream would bring it, and the
// frames read back as the cues the lip-sync scorer takes: what the live
// part of the lip-sync evaluation, the tests and the benchmark share.
#pragma once

#include <cstdint>
#include <vector>

#include "lipsync/lipsync_score.h"
#include "live/live_session.h"

namespace Tavora::Tool {

struct LiveRun {
    std::vector<LiveFrame> frames;
    // For each frame, the seconds of audio fed when it came out, less the
    // frame's time: how far the stream had run past the frame.
    std::vector<double> lags;
};

// Feeds samples (interleaved at options.rate and options.channels) in
// chunks of chunkFrames sample frames, taking the frames after each.
LiveRun RunLive(const std::vector<std::int16_t>& samples, const LiveOptions& options, std::size_t chunkFrames);

// Each frame's heaviest viseme from halfway to the frame before it, the
// frame showing the moments nearest to it.
std::vector<VisemeStart> FrameVisemes(const std::vector<LiveFrame>& frames, double fps);

}  // namespace Tavora::Tool
