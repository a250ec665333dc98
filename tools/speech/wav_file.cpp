/*
 * Streams samples through libsndfile into a staged temporary path, closes the handle, and only
 * then commits that path, so a failed write or close stops before the move.
 */
#include "speech/wav_file.h"

#include <sndfile.h>

#include "common/tool_error.h"

namespace Tavora::Tool {

void WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, int sampleRate) {
    WavWriter wav(path, sampleRate);
    wav.Write(samples.data(), samples.size());
    wav.Commit();
}

WavWriter::WavWriter(const std::string& path, int sampleRate) : staged_(path) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    file_ = sf_open(staged_.Temporary().c_str(), SFM_WRITE, &info);
    // With no handle to ask, the null argument fetches libsndfile's error for the failed open.
    if (file_ == nullptr) throw FileError(path, std::string("cannot create: ") + sf_strerror(nullptr));
}

WavWriter::~WavWriter() {
    if (file_ != nullptr) sf_close(file_);  // before the temporary's folder goes
}

void WavWriter::Write(const std::int16_t* samples, std::size_t count) {
    if (file_ == nullptr) throw FileError(staged_.Final(), "write failed: the file is finished");
    const auto n = static_cast<sf_count_t>(count);
    if (sf_write_short(file_, samples, n) != n) throw FileError(staged_.Final(), "write failed");
}

void WavWriter::Commit() {
    SNDFILE* file = file_;
    // Cleared before closing, so that the destructor can't close the handle again if this throws,
    // and a later Write or Commit fails.
    file_ = nullptr;
    if (file == nullptr || sf_close(file) != 0) throw FileError(staged_.Final(), "write failed");
    staged_.Commit();
}

}  // namespace Tavora::Tool
