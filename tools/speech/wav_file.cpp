#include "speech/wav_file.h"

#include <sndfile.h>

#include "common/atomic_file.h"
#include "common/tool_error.h"

namespace Tavora::Tool {

void WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, int sampleRate) {
    StagedPath staged(path);
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(staged.Temporary().c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw FileError(path, std::string("cannot create: ") + sf_strerror(nullptr));
    const auto count = static_cast<sf_count_t>(samples.size());
    const bool written = sf_write_short(file, samples.data(), count) == count;
    if (sf_close(file) != 0 || !written) throw FileError(path, "write failed");
    staged.Commit();
}

}  // namespace Tavora::Tool
