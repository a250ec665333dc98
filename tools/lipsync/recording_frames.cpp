#include "lipsync/recording_frames.h"

#include <algorithm>

namespace Tavora::Tool {

int RecordingFrames::ReadUntil(int end) {
    while (!ended_ && Known() < end) {
        block_.clear();
        const std::size_t got = audio_.Read(block_, 16000);
        const std::size_t voicesBefore = voices_.size();
        if (got == 0) {
            ended_ = true;
            mfcc_.Finish(cepstra_);
            voice_.Finish(voices_);
        } else {
            samples_ += static_cast<long long>(got);
            mfcc_.Feed(block_.data(), got, cepstra_);
            voice_.Feed(block_.data(), got, voices_);
        }
        for (std::size_t i = voicesBefore; i < voices_.size(); ++i)
            if (IsVoicedSpeech(voices_[i])) ++voiced_;
    }
    return Known();
}

const FrameVoice& RecordingFrames::VoiceAt(int frame) const {
    static const FrameVoice quiet;
    const std::size_t i = static_cast<std::size_t>(frame - first_);
    return i < voices_.size() ? voices_[i] : quiet;
}

void RecordingFrames::DropBefore(int frame) {
    const int drop = std::clamp(frame - first_, 0, static_cast<int>(cepstra_.size()));
    cepstra_.erase(cepstra_.begin(), cepstra_.begin() + drop);
    const int dropVoices = std::min(drop, static_cast<int>(voices_.size()));
    voices_.erase(voices_.begin(), voices_.begin() + dropVoices);
    first_ += drop;
}

}  // namespace Tavora::Tool
