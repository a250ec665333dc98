/*
 * Hands out a spoken text by the clock: the caller asks repeatedly with the time elapsed, and two
 * counters keep what has gone out, so a frame or sample is given once and a late call catches up.
 */
#include "serve/say_playback.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace Tavora::Tool {

SayPlayback::SayPlayback(SpokenText spoken, double leadSeconds) : spoken_(std::move(spoken)), lead_(leadSeconds) {}

std::string SayPlayback::Header() const {
    return nlohmann::json{{"type", "say"}, {"rate", spoken_.sampleRate}, {"samples", spoken_.samples.size()}}.dump();
}

std::vector<SayPiece> SayPlayback::Due(double elapsed) {
    std::vector<SayPiece> pieces;
    const double until = elapsed + lead_;
    while (sentFrames_ < spoken_.frames.size() && spoken_.frames[sentFrames_].time <= until)
        pieces.push_back({"{\"say\":" + spoken_.frames[sentFrames_++].json + "}", false});
    // Without a rate the samples have no time; they count as sent, or Done() could not hold while
    // any remain.
    if (spoken_.sampleRate <= 0) {
        sentSamples_ = spoken_.samples.size();
        return pieces;
    }
    const std::size_t piece = static_cast<std::size_t>(std::max(1, spoken_.sampleRate / 10));
    // At 22050 Hz with a lead of 0.5, the call at 0 has 11025 samples due, five pieces of 2205; at
    // 0.05 it is 12128, so one more whole piece goes.
    const auto dueSamples = static_cast<std::size_t>(std::max(0.0, std::ceil(until * spoken_.sampleRate)));
    while (sentSamples_ < spoken_.samples.size() && sentSamples_ < dueSamples) {
        const std::size_t count = std::min(piece, spoken_.samples.size() - sentSamples_);
        std::string bytes(count * 2, '\0');
        for (std::size_t i = 0; i < count; ++i) {
            // Shifting the unsigned value fixes the byte order on any host: -2 is 0xFFFE and goes
            // out as FE FF.
            const auto v = static_cast<std::uint16_t>(spoken_.samples[sentSamples_ + i]);
            bytes[2 * i] = static_cast<char>(v & 0xff);
            bytes[2 * i + 1] = static_cast<char>(v >> 8);
        }
        sentSamples_ += count;
        pieces.push_back({std::move(bytes), true});
    }
    return pieces;
}

}  // namespace Tavora::Tool
