// Per-frame loudness and voicing of 16 kHz speech, 10 ms apart, 25 ms
// windows: what tells speech from silence and noise, and what the
// signal-based lip sync reads besides the cepstrum.
#pragma once

#include <cstddef>
#include <vector>

namespace Tavora::Tool {

struct FrameVoice {
    float decibels = -120;  // mean square level, dB full scale
    float voicing = 0;      // peak normalised autocorrelation at 60-400 Hz, [0, 1]
    float crossings = 0;    // zero crossings per sample, [0, 1]
};

// Frames of samples[0, count): frame k covers [160k, 160k + 400).
// Frames whose window runs past the end use the samples there are.
std::vector<FrameVoice> AnalyseVoice(const float* samples, std::size_t count);

// The same over a stream fed in blocks of any size: frames come out as
// soon as their window is complete, the last ones at Finish.
class VoiceAnalyser {
public:
    void Feed(const float* samples, std::size_t count, std::vector<FrameVoice>& out);
    void Finish(std::vector<FrameVoice>& out);

private:
    std::vector<float> pending_;
};

// A voiced frame of speech: clearly periodic and not near silence.
bool IsVoicedSpeech(const FrameVoice& f);

}  // namespace Tavora::Tool
