#include "live/stream_recognizer.h"

#include <cmn.h>
#include <feat.h>
#include <pocketsphinx.h>

#include <algorithm>

#include "common/tool_error.h"
#include "lipsync/audio_input.h"
#include "lipsync/cmu_phones.h"

namespace Tavora::Tool {

namespace {

// An utterance this long ends at the next quiet moment, and at the latest
// at kMaxUtterance: the offline path's windows are as long.
constexpr double kLongUtterance = 15, kMaxUtterance = 20;
// A quiet moment: this many 10 ms frames in a row below kQuietDecibels.
constexpr int kQuietRun = 5;
constexpr float kQuietDecibels = -45;
constexpr double kFrameSeconds = 0.01;
// The model's initial cepstral mean weighs as much as this many frames of
// the stream: a stream's mean takes over within a second, where the
// library's own running mean would keep the initial one for five.
constexpr int kPriorFrames = 50;

}  // namespace

StreamRecognizer::StreamRecognizer(const std::string& folder)
    : recognizer_(folder.empty() ? DefaultAcousticModelFolder() : folder) {
    // Decoding a stream block by block, PocketSphinx normalizes the
    // cepstrum by a running mean (a whole utterance at once takes the
    // utterance's own). Its prior is cut down to kPriorFrames, and the mean
    // is brought up to date after every block below.
    cmn_t* cmn = ps_get_feat(recognizer_.Decoder().Get())->cmn_struct;
    for (int j = 0; j < cmn->veclen; ++j) cmn->sum[j] = cmn->cmn_mean[j] * kPriorFrames;
    cmn->nframe = kPriorFrames;
}

StreamRecognizer::~StreamRecognizer() {
    if (inUtterance_) ps_end_utt(recognizer_.Decoder().Get());
}

void StreamRecognizer::StartUtterance() {
    if (ps_start_utt(recognizer_.Decoder().Get()) < 0) throw ToolError("PocketSphinx could not start an utterance");
    inUtterance_ = true;
    utteranceSamples_ = 0;
    quietFrames_ = 0;
    dither_ = kDitherSeed;
}

void StreamRecognizer::EndUtterance() {
    ps_end_utt(recognizer_.Decoder().Get());
    ReadSegments(final_);
    inUtterance_ = false;
    utteranceStart_ += static_cast<double>(utteranceSamples_) / kSpeechRate;
    fresh_ = false;
}

void StreamRecognizer::Feed(const float* samples, std::size_t count) {
    // In blocks of 10 ms, so that an utterance ends on a frame of its own.
    constexpr std::size_t kBlock = kSpeechRate / 100;
    for (std::size_t at = 0; at < count; at += kBlock) {
        const std::size_t n = std::min(kBlock, count - at);
        if (!inUtterance_) StartUtterance();
        pcm_ = ToPcm16(samples + at, n);
        AddDecoderDither(pcm_.data(), pcm_.size(), dither_);
        ps_process_raw(recognizer_.Decoder().Get(), pcm_.data(), pcm_.size(), FALSE, FALSE);
        cmn_live_update(ps_get_feat(recognizer_.Decoder().Get())->cmn_struct);
        utteranceSamples_ += static_cast<std::int64_t>(n);
        fresh_ = false;
        voiceFrames_.clear();
        voice_.Feed(samples + at, n, voiceFrames_);
        for (const FrameVoice& v : voiceFrames_) quietFrames_ = v.decibels < kQuietDecibels ? quietFrames_ + 1 : 0;
        const double seconds = static_cast<double>(utteranceSamples_) / kSpeechRate;
        if ((seconds >= kLongUtterance && quietFrames_ >= kQuietRun) || seconds >= kMaxUtterance) EndUtterance();
    }
}

void StreamRecognizer::Finish() {
    if (inUtterance_) EndUtterance();
}

void StreamRecognizer::ReadSegments(PhonemeTrack& into) {
    const double end = utteranceStart_ + static_cast<double>(utteranceSamples_) / kSpeechRate;
    // Decoding block by block, the search numbers the frames of an
    // utterance on from the one before; its first segment starts it.
    bool firstSegment = true;
    int base = 0;
    for (ps_seg_t* seg = ps_seg_iter(recognizer_.Decoder().Get()); seg != nullptr; seg = ps_seg_next(seg)) {
        const char* word = ps_seg_word(seg);
        int first = 0, last = 0;
        ps_seg_frames(seg, &first, &last);
        if (firstSegment) base = first, firstSegment = false;
        first -= base;
        last -= base;
        TimedPhoneme p;
        // Fillers (+NSN+, +SPN+, +BREATH+ ...) are not speech sounds.
        p.phoneme = word == nullptr || word[0] == '+' || word[0] == '<' ? "_" : CmuToEspeak(word);
        p.start = utteranceStart_ + first * kFrameSeconds;
        p.end = std::min(end, utteranceStart_ + (last + 1) * kFrameSeconds);
        if (p.end > p.start) into.push_back(p);
    }
}

const PhonemeTrack& StreamRecognizer::Phones() {
    if (fresh_) return phones_;
    phones_ = final_;
    if (inUtterance_ && ps_get_n_frames(recognizer_.Decoder().Get()) > 0) ReadSegments(phones_);
    fresh_ = true;
    return phones_;
}

double StreamRecognizer::Heard() {
    const int frames = inUtterance_ ? ps_get_n_frames(recognizer_.Decoder().Get()) : 0;
    if (!inUtterance_) return utteranceStart_;
    return std::min(utteranceStart_ + frames * kFrameSeconds,
                    utteranceStart_ + static_cast<double>(utteranceSamples_) / kSpeechRate);
}

void StreamRecognizer::Forget(double seconds) {
    const auto kept = std::find_if(final_.begin(), final_.end(), [&](const TimedPhoneme& p) { return p.end >= seconds; });
    if (kept == final_.begin()) return;
    final_.erase(final_.begin(), kept);
    fresh_ = false;
}

}  // namespace Tavora::Tool
