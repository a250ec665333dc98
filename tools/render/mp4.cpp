/*
 * Names numbered frames and has ffmpeg join them into a video. Both functions must agree on the
 * name pattern, or ffmpeg finds no input.
 */
#include "render/mp4.h"

#include <cstdio>
#include <filesystem>

#include "common/atomic_file.h"
#include "common/external_program.h"

namespace Tavora::Tool {

std::string FrameFileName(std::size_t index) {
    char name[40];
    // Four digits are a minimum, so frame 10000 gets five.
    std::snprintf(name, sizeof name, "frame_%04zu.png", index);
    return name;
}

std::string EncodeMp4(const std::string& folder, const std::string& mp4, float fps) {
    const std::string pattern = (std::filesystem::path(folder) / "frame_%04d.png").string();
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", static_cast<double>(fps));
    // ffmpeg writes to a temporary path, and only a successful run is committed to the requested
    // name. Failures come back as text, not as exceptions.
    StagedPath staged(mp4);
    const RunResult result = RunProgram({"ffmpeg", "-y", "-loglevel", "error", "-framerate", rate, "-i", pattern,
                                         "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart",
                                         staged.Temporary()});
    switch (result) {
        case RunResult::Ok: staged.Commit(); return mp4;
        case RunResult::NotFound: return "no MP4: ffmpeg is not installed (script/demo installs it)";
        case RunResult::Failed: break;
    }
    return "no MP4: ffmpeg failed on " + pattern;
}

}  // namespace Tavora::Tool
