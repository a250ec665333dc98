// Blink and head motion of a stream, frame by frame, from the visemes
// shown so far: the gestures of the speech sequences (visemes/
// speech_sequence.h) made causal. Blinks come irregularly, every 2 to 6
// seconds; the head nods after long (stressed) vowels and at phrase ends
// (150 ms of silence after speech), tilts at phrase ends and sways slowly
// all the time. A sequence knows its accents in advance and centres a bump
// on each; a stream learns of one only once it is over, so its bump starts
// there.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Tavora::Tool {

struct GestureFrame {
    float blink = 0;             // [0, 1]
    std::array<float, 3> head{};  // turn, nod, tilt as weights in [-1, 1]
};

class LiveGestures {
public:
    LiveGestures();
    // The next frame at time t (seconds, increasing), the viseme it shows
    // being one of kVisemeCodes by index (0 silence).
    GestureFrame Next(double t, std::size_t viseme);

private:
    struct Accent {
        double start, halfWidth, height;
    };
    double Random();
    void Observe(double t, std::size_t viseme);
    static double Sum(const std::vector<Accent>& accents, double t);

    std::uint64_t state_ = 0x2545F4914F6CDD1Dull;
    double nextBlink_ = 0, swayPhase_ = 0, swayPhase2_ = 0, tiltSign_ = 1;
    std::size_t runViseme_ = 0;
    double runStart_ = 0, lastSound_ = -1;
    bool phraseOpen_ = false;
    std::vector<double> vowelLengths_;  // of the last vowels, for their median
    std::vector<Accent> stressed_, phraseEnds_;
};

}  // namespace Tavora::Tool
