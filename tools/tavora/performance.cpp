/*
 * Plays a session's sequence into vertex frames, then turns those into numbered PNG files and a
 * video. Perform picks the sample times and computes every frame, CameraFor chooses one view for
 * all of them, WriteFrames renders and saves them, and EncodeMp4 reads the saved files back by
 * their name pattern, so it has to run after WriteFrames on the same folder.
 */
#include "performance.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "external_program.h"
#include "progress.h"
#include "tool_error.h"

namespace Tavora::Tool {

V3 MovingTarget(std::uint32_t t) {
    const float s = static_cast<float>(t) / 1000.0f;
    // x stays at 45 while y swings by 20 every 4.2 s and z between -6.4 and 11.6 every 2.9 s. The
    // result depends on t alone, so replaying a time gives the same gaze.
    return {45.0f, 20.0f * std::sin(2 * 3.14159265f * s / 4.2f), 2.6f + 9.0f * std::sin(2 * 3.14159265f * s / 2.9f)};
}

Performance Perform(Session& session, float fps, std::optional<V3> lookAt, const FrameSink& onFrame) {
    Performance performance;
    performance.vertexCount = session.VertexCount();
    const std::uint32_t length = session.SequenceLength();
    // fps must be above zero for the times to advance. At 25 fps the step is 40 ms, and a 1000 ms
    // sequence gives 25 frames, 0 to 960; the end itself is excluded.
    const double step = 1000.0 / fps;
    for (int i = 0;; ++i) {
        // Multiplying instead of adding up rounded steps avoids drift: 30 fps gives 0, 33, 67,
        // 100.
        const double t = i * step;
        if (t >= length) break;
        performance.times.push_back(static_cast<std::uint32_t>(std::lround(t)));
    }
    // A sequence of length 0 still yields one frame, so callers have a first frame to aim the
    // camera at.
    if (performance.times.empty()) performance.times.push_back(0);
    performance.frames.resize(performance.times.size());
    Progress progress("computing", static_cast<int>(performance.times.size()));
    for (std::size_t i = 0; i < performance.times.size(); ++i) {
        const std::uint32_t t = performance.times[i];
        const auto start = std::chrono::steady_clock::now();
        session.SequenceFrame(t, lookAt.value_or(MovingTarget(t)), performance.frames[i]);
        // The clock is read before onFrame runs, so the sink's own work is not counted as compute
        // time.
        performance.computeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (onFrame) onFrame(t, performance.frames[i]);
        progress.Step(static_cast<int>(i + 1));
    }
    return performance;
}

Camera CameraFor(const std::vector<V3>& firstFrame, bool demoHead, int size) {
    // The view is fitted to the first frame only and stays fixed, so later movement shows as
    // movement.
    if (!demoHead) return FramePoints(firstFrame, size, size);
    Camera camera;
    camera.width = camera.height = size;
    return camera;
}

std::vector<Image> WriteFrames(const std::string& folder, const Performance& performance, const Topology* faces,
                               const Camera& camera) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw FileError(folder, "cannot create the folder: " + error.message());
    // Frames of an earlier, longer run would otherwise join this one's
    // numbering (and its video).
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // "frame_", four characters and ".png" make 14. Testing the size first also keeps compare
        // from throwing on names shorter than 10.
        if (name.size() == 14 && name.rfind("frame_", 0) == 0 && name.compare(10, 4, ".png") == 0)
            std::filesystem::remove(entry.path(), error);
    }
    std::vector<Image> images;
    images.reserve(performance.frames.size());
    Progress progress("rendering", static_cast<int>(performance.frames.size()));
    for (std::size_t i = 0; i < performance.frames.size(); ++i) {
        images.push_back(Render(performance.frames[i], faces, camera));
        char name[32];
        // Numbered by index, not by sequence time, because ffmpeg expects consecutive numbers; the
        // name must match the pattern in EncodeMp4.
        std::snprintf(name, sizeof name, "frame_%04zu.png", i);
        WritePng((std::filesystem::path(folder) / name).string(), images.back());
        progress.Step(static_cast<int>(i + 1));
    }
    return images;
}

// Failure comes back as text instead of an exception, and the PNG files stay. fps should equal the
// rate given to Perform, or the video plays at another speed.
std::string EncodeMp4(const std::string& folder, const std::string& mp4, float fps) {
    const std::string pattern = (std::filesystem::path(folder) / "frame_%04d.png").string();
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", static_cast<double>(fps));
    const RunResult result = RunProgram({"ffmpeg", "-y", "-loglevel", "error", "-framerate", rate, "-i", pattern,
                                         "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", mp4});
    switch (result) {
        case RunResult::Ok: return mp4;
        case RunResult::NotFound: return "no MP4: ffmpeg is not installed (script/demo installs it)";
        case RunResult::Failed: break;
    }
    return "no MP4: ffmpeg failed on " + pattern;
}

}  // namespace Tavora::Tool
