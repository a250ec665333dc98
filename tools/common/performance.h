// Playing a loaded session's sequence frame by frame. The engine computes
// one frame at a time and hands it to a sink (drawing, writing, baking), so
// no run holds more frames than its sinks keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/session.h"

namespace Tavora::Tool {

// One computed frame. The positions are valid during the sink's call only.
struct Frame {
    std::size_t index;
    std::uint32_t time;  // sequence time, milliseconds
    const std::vector<V3>& positions;
};
using FrameSink = std::function<void(const Frame&)>;

struct PerformanceStats {
    std::size_t frameCount = 0;
    double computeSeconds = 0;  // engine time for all frames
    int vertexCount = 0;
};

// Frames at fps over a sequence of `length` milliseconds (at least one), and
// the time of frame i.
std::size_t FrameCount(std::uint32_t length, float fps);
std::uint32_t FrameTime(std::size_t index, float fps);

// The eyes' target at time t (milliseconds): a point that wanders in front
// of the face.
V3 MovingTarget(std::uint32_t t);

// Computes FrameCount(session.SequenceLength(), fps) frames in order and
// hands each to sink. With lookAt the eyes aim at that point, otherwise at
// the moving target. What the sink throws ends the run.
PerformanceStats Perform(Session& session, float fps, std::optional<V3> lookAt, const FrameSink& sink);

// "engine time: 0.061 ms per frame, 270.9 million vertices per second".
std::string EngineTimeLine(const PerformanceStats& stats);

}  // namespace Tavora::Tool
