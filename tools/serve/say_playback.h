// A spoken text sent as it plays: its frames, each no more than `lead`
// seconds before its time, and its sound in pieces of a tenth of a second,
// each once any of it is due by then; so a client holds little and a new
// "say" cuts in at once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "serve/serve_work.h"

namespace Tavora::Tool {

struct SayPiece {
    std::string bytes;
    bool binary = false;  // sound; else a frame's JSON
};

class SayPlayback {
public:
    SayPlayback(SpokenText spoken, double leadSeconds);

    // {"type":"say","rate":R,"samples":N}
    std::string Header() const;
    // What is due `elapsed` seconds after the start, up to elapsed + lead:
    // the frames, each as {"say":FRAME}, then the sound.
    std::vector<SayPiece> Due(double elapsed);
    bool Done() const { return sentSamples_ >= spoken_.samples.size() && sentFrames_ >= spoken_.frames.size(); }

private:
    SpokenText spoken_;
    double lead_;
    std::size_t sentSamples_ = 0, sentFrames_ = 0;
};

}  // namespace Tavora::Tool
