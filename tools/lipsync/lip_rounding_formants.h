// The first two formants of 16 kHz speech, frame by frame, for the
// lip-rounding model: rounding lowers the second formant, which the
// cepstra show only smeared. Each frame's linear prediction (order 16,
// pre-emphasised, Hamming window) gives a spectral envelope, whose first
// two peaks above 200 Hz are taken as F1 and F2.
#pragma once

#include <cstddef>
#include <vector>

namespace Tavora::Tool {

struct Formants {
    float f1 = 0, f2 = 0;  // natural log of Hz; 0 where the frame has no two peaks
    bool Known() const { return f2 > 0; }
};

// Frames of samples[0, count): frame k covers [160k, 160k + 400), as AnalyseVoice's.
std::vector<Formants> FrameFormants(const float* samples, std::size_t count);

// One frame's formants from its 400 samples.
Formants FrameFormant(const float* frame);

}  // namespace Tavora::Tool
