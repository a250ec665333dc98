// The lip-sync audio reader (libsndfile, then resampling to 16 kHz mono):
// any bytes give samples in [-1, 1] or a ToolError. ffmpeg is left out.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/tool_error.h"
#include "lipsync/audio_input.h"

namespace {

// The reader takes a path: each input goes through one file, removed at exit.
struct InputFile {
    std::string path = "/tmp/tavora-audio-fuzz-" + std::to_string(getpid()) + ".bin";
    ~InputFile() { std::remove(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const InputFile input;
    const std::string& path = input.path;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    try {
        Tavora::Tool::AudioInput audio(path, false);
        std::vector<float> samples;
        // A header may claim hours; a few seconds show the reading works.
        while (samples.size() < 200000 && audio.Read(samples, 16384) > 0) {
        }
        for (float v : samples)
            if (!(v >= -1.0f && v <= 1.0f)) std::abort();
    } catch (const Tavora::Tool::ToolError&) {
    }
    return 0;
}
