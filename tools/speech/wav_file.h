// WAV files through libsndfile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/atomic_file.h"

struct sf_private_tag;  // libsndfile's SNDFILE

namespace Tavora::Tool {

// Writes 16-bit mono PCM through a temporary file moved into place.
// Throws a ToolError naming the file.
void WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, int sampleRate);

// A 16-bit mono WAV written as its samples come (nothing of them is kept),
// into a temporary that Commit moves into place; without Commit nothing
// is left. Throws a ToolError naming the file.
class WavWriter {
public:
    WavWriter(const std::string& path, int sampleRate);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    void Write(const std::int16_t* samples, std::size_t count);
    // Finishes the file and moves it into place.
    void Commit();

private:
    StagedPath staged_;
    ::sf_private_tag* file_ = nullptr;
};

}  // namespace Tavora::Tool
