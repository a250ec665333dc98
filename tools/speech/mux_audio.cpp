#include "speech/mux_audio.h"

#include <cstdio>
#include <filesystem>

#include "common/atomic_file.h"
#include "common/external_program.h"

namespace Tavora::Tool {

std::string EncodeMp4WithAudio(const std::string& folder, const std::string& wav, const std::string& mp4, float fps) {
    const std::string pattern = (std::filesystem::path(folder) / "frame_%04d.png").string();
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", static_cast<double>(fps));
    StagedPath staged(mp4);
    const RunResult result = RunProgram({"ffmpeg", "-y", "-loglevel", "error", "-framerate", rate, "-i", pattern, "-i",
                                         wav, "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                         "-c:a", "aac", "-ar", "48000", "-b:a", "96k", "-movflags", "+faststart",
                                         staged.Temporary()});
    switch (result) {
        case RunResult::Ok: staged.Commit(); return mp4;
        case RunResult::NotFound: return "no MP4: ffmpeg is not installed (script/demo installs it)";
        case RunResult::Failed: break;
    }
    return "no MP4: ffmpeg failed on " + pattern + " and " + wav;
}

}  // namespace Tavora::Tool
