// WAV files through libsndfile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tavora::Tool {

// Writes 16-bit mono PCM through a temporary file moved into place.
// Throws a ToolError naming the file.
void WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, int sampleRate);

}  // namespace Tavora::Tool
