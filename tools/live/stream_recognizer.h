// Phone recognition over a stream as it arrives: the all-phone search of
// the offline recognizer (lipsync/phone_recognizer) fed block by block,
// its best path read at any moment. The phones of the current utterance
// up to the last frame decoded are the best path so far, and may still
// change; those of ended utterances are final. An utterance ends at a
// quiet moment once it is long (so the search stays small), or at the end
// of the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lipsync/phone_recognizer.h"
#include "lipsync/voicing.h"
#include "visemes/timed_phoneme.h"

namespace Tavora::Tool {

class StreamRecognizer {
public:
    // folder as for PhoneRecognizer ("" for Debian's model).
    explicit StreamRecognizer(const std::string& folder);
    ~StreamRecognizer();
    StreamRecognizer(const StreamRecognizer&) = delete;
    StreamRecognizer& operator=(const StreamRecognizer&) = delete;

    // 16 kHz mono samples in [-1, 1].
    void Feed(const float* samples, std::size_t count);
    // The end of the stream: the last utterance ends, every phone is final.
    void Finish();

    // The phones heard so far as espeak-ng mnemonics ("_" for silence and
    // noise), times in seconds from the start of the stream, covering
    // [start of what is kept, Heard()). Phones ending before Forget's
    // time are gone.
    const PhonemeTrack& Phones();
    // Seconds of the stream that Phones() covers.
    double Heard();
    // Drops final phones that end before seconds.
    void Forget(double seconds);

private:
    void StartUtterance();
    void EndUtterance();
    void ReadSegments(PhonemeTrack& into);

    PhoneRecognizer recognizer_;
    PhonemeTrack final_, phones_;
    bool fresh_ = false;          // phones_ is up to date
    bool inUtterance_ = false;
    double utteranceStart_ = 0;   // seconds
    std::int64_t utteranceSamples_ = 0, quietFrames_ = 0;
    std::uint32_t dither_ = 0;
    VoiceAnalyser voice_;
    std::vector<FrameVoice> voiceFrames_;
    std::vector<std::int16_t> pcm_;
};

}  // namespace Tavora::Tool
