/*
 * Detects speech that has almost no energy above 6 kHz, and repairs phone timings where an
 * unvoiced fricative came out too short. LacksUpperBand runs the samples through a chain of
 * high-pass sections and compares energies. WidenSqueezedFricatives works on placed frame ranges
 * and moves boundaries shared with neighbouring sonorants. The phone tests in between decide which
 * labels count as which.
 */
#include "lipsync/band_limited.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "lipsync/audio_input.h"

namespace Tavora::Tool {

namespace {

// A second-order Butterworth high-pass section (the audio cookbook's).
class HighPass {
public:
    HighPass(double cutoff, double rate) {
        // The cookbook's alpha is sin(w) / (2Q), and Q = 1/sqrt(2) for Butterworth makes the
        // divisor sqrt(2). At 6000 Hz and a rate of 16000, w is 0.75 pi.
        const double w = 2 * std::numbers::pi * cutoff / rate, alpha = std::sin(w) / std::numbers::sqrt2;
        const double c = std::cos(w), a0 = 1 + alpha;
        b0_ = (1 + c) / 2 / a0, b1_ = -(1 + c) / a0, b2_ = b0_;
        a1_ = -2 * c / a0, a2_ = (1 - alpha) / a0;
    }
    double operator()(double x) {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        // The older values must be shifted first, or x2_ and y2_ would receive the new sample.
        x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
        return y;
    }

private:
    double b0_, b1_, b2_, a1_, a2_;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

}  // namespace

bool LacksUpperBand(const float* samples, std::size_t count) {
    constexpr double kCutoff = 6000, kMaxShare = 1e-6;  // -60 dB
    constexpr int kSections = 8;                        // 96 dB an octave
    // Each section is a copy with its own history, and the samples must be at kSpeechRate for the
    // cutoff to hold.
    std::vector<HighPass> filter(kSections, HighPass(kCutoff, kSpeechRate));
    double all = 0, upper = 0;
    for (std::size_t i = 0; i < count; ++i) {
        double h = samples[i];
        for (HighPass& f : filter) h = f(h);
        all += static_cast<double>(samples[i]) * samples[i];
        upper += h * h;
    }
    // Silence has no energy to compare and gives false. With a total of 100, the upper part must
    // stay below 0.0001.
    return all > 0 && upper < kMaxShare * all;
}

bool IsUnvoicedFricative(const std::string& phone) { return phone == "S" || phone == "SH" || phone == "F" || phone == "TH"; }

bool IsUpperBandFricative(const std::string& phone) {
    return IsUnvoicedFricative(phone) || phone == "Z" || phone == "ZH" || phone == "V" || phone == "DH";
}

namespace {

// A vowel or sonorant: voiced throughout, so that its unvoiced frames
// belong to the fricative beside it.
bool IsSonorant(const std::string& phone) {
    // Any label outside this list and the fricatives counts as a sonorant, so a new stop or
    // affricate has to be added here.
    static const char* const kOthers[] = {"P", "B", "T", "D", "K", "G", "CH", "JH", "HH"};
    if (IsUpperBandFricative(phone)) return false;
    for (const char* o : kOthers)
        if (phone == o) return false;
    return true;
}

}  // namespace

// Ranges are half-open frame pairs, edited in place. With shortest 3, a vowel at 0 to 10, a
// fricative at 10 to 13 and frames 8 and 9 unvoiced but 7 voiced, the boundary moves to 8. A
// neighbour always keeps at least shortest frames, and one that is already that short gives none.
void WidenSqueezedFricatives(const std::vector<PhoneToAlign>& phones, std::vector<std::pair<int, int>>& placed,
                             const std::function<const FrameVoice&(int)>& voiceAt, int shortest) {
    const auto unvoiced = [&](int f) { return !IsVoicedSpeech(voiceAt(f)); };
    const std::size_t n = std::min(placed.size(), phones.size());
    for (std::size_t k = 0; k < n; ++k) {
        std::pair<int, int>& p = placed[k];
        if (!IsUnvoicedFricative(phones[k].phone) || p.second - p.first > shortest) continue;
        // Only a neighbour that touches the fricative can give frames, as the two share one
        // boundary that moves for both.
        if (k > 0 && placed[k - 1].second == p.first && IsSonorant(phones[k - 1].phone)) {
            std::pair<int, int>& before = placed[k - 1];
            while (p.first - 1 >= before.first + shortest && unvoiced(p.first - 1)) before.second = --p.first;
        }
        if (k + 1 < n && placed[k + 1].first == p.second && IsSonorant(phones[k + 1].phone)) {
            std::pair<int, int>& after = placed[k + 1];
            while (p.second + shortest < after.second && unvoiced(p.second)) after.first = ++p.second;
        }
    }
}

}  // namespace Tavora::Tool
