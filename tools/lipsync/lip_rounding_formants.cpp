/*
 * Finds two spectral peaks per frame by linear prediction. FrameFormants cuts the samples into
 * overlapping frames, and FrameFormant turns each into an autocorrelation, a predictor and then an
 * envelope scanned upwards in frequency. The scan stops at the second peak. The cosine and sine
 * tables are built on first use and shared by later frames.
 */
#include "lipsync/lip_rounding_formants.h"

#include <array>
#include <cmath>
#include <numbers>

namespace Tavora::Tool {

namespace {

constexpr int kOrder = 16, kFrame = 400, kHop = 160;
constexpr double kRate = 16000, kLowest = 200, kHighest = 4000, kStep = 25;

using Predictor = std::array<double, kOrder + 1>;

// Levinson-Durbin on the autocorrelation; false for a silent frame.
bool Predict(const std::array<double, kOrder + 1>& r, Predictor& a) {
    if (r[0] <= 1e-10) return false;
    a.fill(0);
    a[0] = 1;
    double error = r[0];
    for (int i = 1; i <= kOrder; ++i) {
        double k = -r[static_cast<std::size_t>(i)];
        for (int j = 1; j < i; ++j) k -= a[static_cast<std::size_t>(j)] * r[static_cast<std::size_t>(i - j)];
        k /= error;
        // The update reads coefficients of the previous order from both ends, so it works on a
        // copy; changing them in place would mix old and new values.
        Predictor next = a;
        for (int j = 1; j < i; ++j) next[static_cast<std::size_t>(j)] += k * a[static_cast<std::size_t>(i - j)];
        next[static_cast<std::size_t>(i)] = k;
        a = next;
        error *= 1 - k * k;
        // No prediction error is left to divide by in the next round, so the frame counts as
        // having no formants.
        if (error <= 0) return false;
    }
    return true;
}

// The envelope's frequencies, kStep apart from kLowest - kStep to
// kHighest, with cos and sin of each multiple of their angle.
constexpr int kBins = static_cast<int>((kHighest - kLowest) / kStep) + 2;
struct Bins {
    std::array<double, kBins> hz{};
    std::array<std::array<double, kOrder + 1>, kBins> cos{}, sin{};
};

const Bins& EnvelopeBins() {
    static const Bins bins = [] {
        Bins b;
        for (int i = 0; i < kBins; ++i) {
            const std::size_t n = static_cast<std::size_t>(i);
            // Bin 0 lies at 175 Hz, bin 1 at 200 Hz and the last, 153, at 4000 Hz. The two outer
            // bins serve only as neighbours in the peak search.
            b.hz[n] = kLowest + (i - 1) * kStep;
            const double w = 2 * std::numbers::pi * b.hz[n] / kRate;
            for (int k = 0; k <= kOrder; ++k) b.cos[n][static_cast<std::size_t>(k)] = std::cos(w * k), b.sin[n][static_cast<std::size_t>(k)] = std::sin(w * k);
        }
        return b;
    }();
    return bins;
}

// The envelope's power (up to scale) at bin i: 1 / |A(e^jw)|^2.
double Envelope(const Predictor& a, const Bins& bins, std::size_t i) {
    double re = 0, im = 0;
    for (std::size_t k = 0; k <= kOrder; ++k) re += a[k] * bins.cos[i][k], im -= a[k] * bins.sin[i][k];
    return 1 / std::max(1e-20, re * re + im * im);
}

}  // namespace

Formants FrameFormant(const float* frame) {
    std::array<double, kFrame> x{};
    for (int n = 0; n < kFrame; ++n) {
        // The frame's first sample has no predecessor here and is kept whole.
        const double emphasised = frame[n] - (n > 0 ? 0.97 * frame[n - 1] : 0.0);
        x[static_cast<std::size_t>(n)] = emphasised * (0.54 - 0.46 * std::cos(2 * std::numbers::pi * n / (kFrame - 1)));
    }
    std::array<double, kOrder + 1> r{};
    for (int lag = 0; lag <= kOrder; ++lag)
        for (int n = lag; n < kFrame; ++n) r[static_cast<std::size_t>(lag)] += x[static_cast<std::size_t>(n)] * x[static_cast<std::size_t>(n - lag)];
    Predictor a;
    if (!Predict(r, a)) return {};
    const Bins& bins = EnvelopeBins();
    Formants out;
    double before = Envelope(a, bins, 0), here = Envelope(a, bins, 1);
    for (std::size_t i = 1; i + 1 < kBins; ++i) {
        const double after = Envelope(a, bins, i + 1);
        // Strict on the left and not on the right, so a flat top counts once, at its first bin.
        if (here > before && here >= after) {
            // Despite its name this holds a logarithm: 500 Hz becomes about 6.21. From 200 Hz up
            // it is positive, so f1 > 0 below means that a first peak was found.
            const float hz = static_cast<float>(std::log(bins.hz[i]));
            if (out.f1 > 0) return {out.f1, hz};
            out.f1 = hz;
        }
        before = here, here = after;
    }
    // A lone peak is dropped as well, so f1 is not set without f2.
    return {};
}

std::vector<Formants> FrameFormants(const float* samples, std::size_t count) {
    std::vector<Formants> out;
    std::array<float, kFrame> frame{};
    // Frames start as long as a sample is left, the tail padded with zeros: 1000 samples give 7
    // frames, the last with 40 real samples. No samples give no frames.
    for (std::size_t start = 0; start < count; start += kHop) {
        frame.fill(0);
        for (std::size_t n = 0; n < kFrame && start + n < count; ++n) frame[n] = samples[start + n];
        out.push_back(FrameFormant(frame.data()));
    }
    return out;
}

}  // namespace Tavora::Tool
