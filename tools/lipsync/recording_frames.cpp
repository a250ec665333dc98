/*
 * Reads a recording block by block into cepstra, voicing and raw samples, three buffers that share
 * one origin, the frame first_. A caller asks for frames with ReadUntil, looks at them by absolute
 * frame number and then releases them with DropBefore, which moves the origin forward. Totals of
 * samples and voiced frames are kept apart from the buffers, so dropping frames leaves them
 * unchanged.
 */
#include "lipsync/recording_frames.h"

#include <algorithm>

#include "common/progress.h"

namespace Tavora::Tool {

namespace {
constexpr std::size_t kFrameSamples = kSpeechRate / 100;
}

int RecordingFrames::ReadUntil(int end) {
    while (!ended_ && Known() < end) {
        block_.clear();
        // Asks for a second of audio at a time, so Known() may go well past `end`. A read of
        // nothing marks the end and flushes both analysers once, since ended_ stops the loop.
        const std::size_t got = audio_.Read(block_, 16000);
        const std::size_t voicesBefore = voices_.size();
        if (got == 0) {
            ended_ = true;
            mfcc_.Finish(cepstra_);
            voice_.Finish(voices_);
        } else {
            sampleCount_ += static_cast<long long>(got);
            samples_.insert(samples_.end(), block_.begin(), block_.end());
            mfcc_.Feed(block_.data(), got, cepstra_);
            voice_.Feed(block_.data(), got, voices_);
            if (progress_ != nullptr) progress_->Step(static_cast<int>(Seconds()));
        }
        // Counts just the voices this pass added, those of Finish included, so no frame is counted
        // twice.
        for (std::size_t i = voicesBefore; i < voices_.size(); ++i)
            if (IsVoicedSpeech(voices_[i])) ++voiced_;
    }
    return Known();
}

// Voicing may have fewer frames than the cepstra; a frame past its end, or before first_ (the cast
// wraps to a huge index), reads as a default FrameVoice.
const FrameVoice& RecordingFrames::VoiceAt(int frame) const {
    static const FrameVoice quiet;
    const std::size_t i = static_cast<std::size_t>(frame - first_);
    return i < voices_.size() ? voices_[i] : quiet;
}

void RecordingFrames::DropBefore(int frame) {
    // A frame before first_ drops nothing, and one past Known() drops just what is there.
    const int drop = std::clamp(frame - first_, 0, static_cast<int>(cepstra_.size()));
    cepstra_.erase(cepstra_.begin(), cepstra_.begin() + drop);
    const int dropVoices = std::min(drop, static_cast<int>(voices_.size()));
    voices_.erase(voices_.begin(), voices_.begin() + dropVoices);
    const std::size_t dropSamples = std::min(samples_.size(), static_cast<std::size_t>(drop) * kFrameSamples);
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(dropSamples));
    first_ += drop;
}

std::vector<float> RecordingFrames::Samples(int from, int to) const {
    // With first_ at 4, frames 10 to 12 are samples 960 to 1280 of the buffer. Ranges reaching
    // outside it are cut, and a reversed one gives an empty vector.
    const std::size_t a = std::min(samples_.size(), static_cast<std::size_t>(std::max(0, from - first_)) * kFrameSamples);
    const std::size_t b = std::min(samples_.size(), static_cast<std::size_t>(std::max(0, to - first_)) * kFrameSamples);
    return std::vector<float>(samples_.begin() + static_cast<std::ptrdiff_t>(a),
                              samples_.begin() + static_cast<std::ptrdiff_t>(std::max(a, b)));
}

}  // namespace Tavora::Tool

namespace Tavora::Tool {

void RecordingFrames::SkipToEnd() {
    while (!ended_) {
        // Ten seconds at a time, each dropped before the next is read, while the totals go on
        // counting.
        ReadUntil(Known() + 1000);
        DropBefore(Known());
    }
}

}  // namespace Tavora::Tool
