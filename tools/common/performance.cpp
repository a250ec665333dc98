/*
 * Plays a sequence from start to end at a fixed frame rate and measures the engine's share of the
 * time. FrameCount fixes the number of frames up front, and FrameTime places each one in
 * milliseconds. Perform has the session compute each frame into one shared vector, then calls the
 * sink before moving on.
 */
#include "common/performance.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "common/progress.h"

namespace Tavora::Tool {

// Depends on t alone, so a given time gets the same target in every run. y swings within 20 of 0
// every 4.2 s and z within 9 of 2.6 every 2.9 s, so the path repeats only after 121.8 s.
V3 MovingTarget(std::uint32_t t) {
    const float s = static_cast<float>(t) / 1000.0f;
    return {45.0f, 20.0f * std::sin(2 * 3.14159265f * s / 4.2f), 2.6f + 9.0f * std::sin(2 * 3.14159265f * s / 2.9f)};
}

std::size_t FrameCount(std::uint32_t length, float fps) {
    // Frame i is at i * 1000 / fps; frames run while that is before length.
    const double step = 1000.0 / static_cast<double>(fps);
    // At 25 fps the step is 40 ms: 1000 ms gives 25 frames, the last at 960, and 1010 ms gives 26.
    // fps must be above zero.
    const auto n = static_cast<std::size_t>(std::ceil(static_cast<double>(length) / step));
    return n == 0 ? 1 : n;
}

// Computed from the index rather than by adding steps, so rounding does not build up: at 30 fps
// frames 1, 2 and 3 fall at 33, 67 and 100 ms.
std::uint32_t FrameTime(std::size_t index, float fps) {
    return static_cast<std::uint32_t>(std::lround(static_cast<double>(index) * 1000.0 / static_cast<double>(fps)));
}

PerformanceStats Perform(Session& session, float fps, std::optional<V3> lookAt, const FrameSink& sink) {
    PerformanceStats stats;
    stats.vertexCount = session.VertexCount();
    stats.frameCount = FrameCount(session.SequenceLength(), fps);
    Progress progress("playing", static_cast<int>(std::min<std::size_t>(stats.frameCount, 0x7FFFFFFF)));
    std::vector<V3> positions;
    for (std::size_t i = 0; i < stats.frameCount; ++i) {
        const std::uint32_t t = FrameTime(i, fps);
        const auto start = std::chrono::steady_clock::now();
        session.SequenceFrame(t, lookAt.value_or(MovingTarget(t)), positions);
        // Added up before the sink runs, so drawing or writing does not count as engine time.
        stats.computeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        sink(Frame{i, t, positions});
        progress.Step(static_cast<int>(i + 1));
    }
    return stats;
}

std::string EngineTimeLine(const PerformanceStats& stats) {
    const double perFrame = stats.computeSeconds / static_cast<double>(std::max<std::size_t>(1, stats.frameCount));
    char line[128];
    std::snprintf(line, sizeof line, "engine time: %.3f ms per frame, %.1f million vertices per second", perFrame * 1e3,
                  static_cast<double>(stats.vertexCount) / perFrame / 1e6);
    return line;
}

}  // namespace Tavora::Tool
