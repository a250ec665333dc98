// The stream reader of `tavora live`: any bytes give samples or a
// ToolError, and the samples (or the error) do not depend on how the bytes
// are split into reads. The first byte picks the split.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/tool_error.h"
#include "live/pcm_stream.h"

namespace {

struct Outcome {
    std::vector<std::int16_t> samples;
    std::string error;
    int rate = 0, channels = 0;
};

Outcome Read(const std::uint8_t* data, std::size_t size, std::size_t piece) {
    Outcome o;
    Tavora::Tool::PcmStreamReader reader("input", 16000, 2);
    try {
        for (std::size_t at = 0; at < size; at += piece) {
            const std::size_t n = piece < size - at ? piece : size - at;
            reader.Feed(data + at, n, o.samples);
        }
        reader.Finish(o.samples);
    } catch (const Tavora::Tool::ToolError& e) {
        o.error = e.what();
    }
    o.rate = reader.Rate();
    o.channels = reader.Channels();
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 7;
    ++data, --size;
    const Outcome whole = Read(data, size, size + 1);
    const Outcome split = Read(data, size, piece);
    if (whole.samples != split.samples || whole.error != split.error || whole.rate != split.rate) std::abort();
    if (whole.channels < 1 || whole.channels > 16 || whole.samples.size() % static_cast<std::size_t>(whole.channels) != 0)
        std::abort();
    return 0;
}
