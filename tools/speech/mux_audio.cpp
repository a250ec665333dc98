#include "speech/mux_audio.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/atomic_file.h"
#include "common/external_program.h"

namespace Tavora::Tool {

namespace {

// The rate of the sound in the video: the WAV's own when AAC has it, else
// 48 kHz. Read from the header only.
int VideoSoundRate(const std::string& wav) {
    constexpr int kAacRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000};
    SF_INFO info{};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    if (file == nullptr) return 48000;
    sf_close(file);
    return std::find(std::begin(kAacRates), std::end(kAacRates), info.samplerate) != std::end(kAacRates)
               ? info.samplerate
               : 48000;
}

}  // namespace

std::string EncodeMp4WithAudio(const std::string& folder, const std::string& wav, const std::string& mp4, float fps) {
    const std::string pattern = (std::filesystem::path(folder) / "frame_%04d.png").string();
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", static_cast<double>(fps));
    StagedPath staged(mp4);
    // ffmpeg reads the WAV from its file as it encodes: nothing of the
    // sound is held here.
    const RunResult result = RunProgram({"ffmpeg", "-y", "-loglevel", "error", "-framerate", rate, "-i", pattern, "-i",
                                         wav, "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                         "-c:a", "aac", "-ar", std::to_string(VideoSoundRate(wav)), "-b:a", "96k",
                                         "-movflags", "+faststart", staged.Temporary()});
    switch (result) {
        case RunResult::Ok: staged.Commit(); return mp4;
        case RunResult::NotFound: return "no MP4: ffmpeg is not installed (script/demo installs it)";
        case RunResult::Failed: break;
    }
    return "no MP4: ffmpeg failed on " + pattern + " and " + wav;
}

}  // namespace Tavora::Tool
