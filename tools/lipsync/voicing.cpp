/*
 * Measures level, zero crossings and periodicity over overlapping windows of 400 samples, one
 * every 160. AnalyseVoice does this for a whole buffer; VoiceAnalyser gives the same frames for a
 * stream by keeping back the samples that later windows still need. Feed may be called repeatedly,
 * then Finish flushes the shortened last windows and empties the buffer.
 */
#include "lipsync/voicing.h"

#include <algorithm>
#include <cmath>

namespace Tavora::Tool {

namespace {
constexpr std::size_t kHop = 160, kWindow = 400;
// Periodicity is looked for at half the rate (pairs of samples averaged):
// a quarter of the work, and speech's pitch is far below 4 kHz.
constexpr std::size_t kHalfWindow = kWindow / 2, kMinLag = 20, kMaxLag = 133;  // 400 Hz .. 60 Hz
}  // namespace

std::vector<FrameVoice> AnalyseVoice(const float* samples, std::size_t count) {
    std::vector<FrameVoice> frames;
    if (count == 0) return frames;
    frames.reserve(count / kHop + 1);
    for (std::size_t start = 0; start < count; start += kHop) {
        const std::size_t n = std::min(kWindow, count - start);
        const float* x = samples + start;
        double mean = 0;
        for (std::size_t i = 0; i < n; ++i) mean += x[i];
        mean /= static_cast<double>(n);
        double energy = 0;
        int crossings = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double v = x[i] - mean;
            energy += v * v;
            if (i > 0 && ((x[i - 1] - mean < 0) != (v < 0))) ++crossings;
        }
        FrameVoice f;
        // The small term keeps the logarithm finite: pure silence gives -120 dB.
        f.decibels = static_cast<float>(10 * std::log10(energy / static_cast<double>(n) + 1e-12));
        f.crossings = n > 1 ? static_cast<float>(crossings) / static_cast<float>(n - 1) : 0.0f;
        double best = 0;
        const std::size_t half = n / 2;
        // At the longest lag at least 21 products must remain (154 - 133), so a window under 308
        // samples keeps voicing 0.
        if (energy > 0 && half > kMaxLag + 20) {
            // Energies of the overlapping parts from running sums of squares.
            float centred[kHalfWindow];
            double squares[kHalfWindow + 1];
            squares[0] = 0;
            for (std::size_t i = 0; i < half; ++i) {
                centred[i] = static_cast<float>(0.5 * (x[2 * i] + x[2 * i + 1]) - mean);
                squares[i + 1] = squares[i] + static_cast<double>(centred[i]) * centred[i];
            }
            for (std::size_t lag = kMinLag; lag <= kMaxLag; ++lag) {
                float r = 0;
                for (std::size_t i = 0; i + lag < half; ++i) r += centred[i] * centred[i + lag];
                // Energies of the first and of the last half - lag values. Dividing by their
                // geometric mean bounds the ratio to about 1 at every lag, so long lags with fewer
                // products compare fairly with short ones.
                const double e0 = squares[half - lag], e1 = squares[half] - squares[lag];
                if (e0 > 0 && e1 > 0) best = std::max(best, r / std::sqrt(e0 * e1));
            }
        }
        f.voicing = static_cast<float>(std::clamp(best, 0.0, 1.0));
        frames.push_back(f);
    }
    return frames;
}

void VoiceAnalyser::Feed(const float* samples, std::size_t count, std::vector<FrameVoice>& out) {
    pending_.insert(pending_.end(), samples, samples + count);
    if (pending_.size() < kWindow) return;
    // With 720 samples pending, (720 - 400) / 160 + 1 = 3 frames, starting at 0, 160 and 320.
    const std::size_t whole = (pending_.size() - kWindow) / kHop + 1;  // frames with a full window
    const std::size_t used = whole * kHop;
    std::vector<FrameVoice> frames = AnalyseVoice(pending_.data(), (whole - 1) * kHop + kWindow);
    // AnalyseVoice also returns frames whose window the end cuts short (five in all for 720
    // samples); those are left for a later call.
    out.insert(out.end(), frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(whole));
    // Only the hops are dropped: of 720 samples 240 stay, the start of the next window.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
}

void VoiceAnalyser::Finish(std::vector<FrameVoice>& out) {
    std::vector<FrameVoice> frames = AnalyseVoice(pending_.data(), pending_.size());
    out.insert(out.end(), frames.begin(), frames.end());
    pending_.clear();
}

bool IsVoicedSpeech(const FrameVoice& f) { return f.voicing > 0.6f && f.decibels > -50.0f; }

}  // namespace Tavora::Tool
