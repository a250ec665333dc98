// A recording's frames (cepstrum and voicing, 10 ms apart) read from its
// file as they are needed and dropped once used, so that only a window of
// them is ever in memory.
#pragma once

#include <cstddef>
#include <vector>

#include "lipsync/audio_input.h"
#include "lipsync/mfcc.h"
#include "lipsync/voicing.h"

namespace Tavora::Tool {

class Progress;

class RecordingFrames {
public:
    // progress, when given, steps by the seconds read.
    explicit RecordingFrames(AudioInput& audio, Progress* progress = nullptr) : audio_(audio), progress_(progress) {}

    // Reads until frame `end` (exclusive) is there or the audio ends;
    // returns the number of frames known so far (from the start).
    int ReadUntil(int end);
    bool Ended() const { return ended_; }
    // Frames [First(), Known()) are in memory.
    int First() const { return first_; }
    int Known() const { return first_ + static_cast<int>(cepstra_.size()); }
    const Cepstrum& CepstrumAt(int frame) const { return cepstra_[static_cast<std::size_t>(frame - first_)]; }
    const FrameVoice& VoiceAt(int frame) const;
    // The samples of frames [from, to) (within those in memory; 160 a frame).
    std::vector<float> Samples(int from, int to) const;
    // Forgets the frames before `frame`.
    void DropBefore(int frame);
    // Reads the rest of the recording, keeping none of it.
    void SkipToEnd();

    double Seconds() const { return static_cast<double>(sampleCount_) / kSpeechRate; }
    int VoicedFrames() const { return voiced_; }

private:
    AudioInput& audio_;
    Progress* progress_;
    MfccFrontEnd mfcc_;
    VoiceAnalyser voice_;
    std::vector<Cepstrum> cepstra_;
    std::vector<FrameVoice> voices_;
    std::vector<float> block_, samples_;  // samples_ from frame first_ on
    int first_ = 0;
    long long sampleCount_ = 0;
    int voiced_ = 0;
    bool ended_ = false;
};

}  // namespace Tavora::Tool
