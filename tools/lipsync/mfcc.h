// Mel-frequency cepstra of 16 kHz speech at 100 frames per second, through
// sphinxbase's front end (the one PocketSphinx listens with), fed in blocks
// so that long recordings never need all their samples at once.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace Tavora::Tool {

constexpr int kCepstra = 13;
constexpr double kFrameSeconds = 0.01;
using Cepstrum = std::array<float, kCepstra>;  // [0] is the log energy

class MfccFrontEnd {
public:
    MfccFrontEnd();
    ~MfccFrontEnd();
    MfccFrontEnd(const MfccFrontEnd&) = delete;
    MfccFrontEnd& operator=(const MfccFrontEnd&) = delete;

    // Appends the frames that these samples complete.
    void Feed(const float* samples, std::size_t count, std::vector<Cepstrum>& out);
    // Appends the last frame(s) and starts over for a new stream.
    void Finish(std::vector<Cepstrum>& out);

private:
    struct State;
    State* s_;
};

// All frames of a whole signal.
std::vector<Cepstrum> ComputeMfcc(const std::vector<float>& samples);

}  // namespace Tavora::Tool
