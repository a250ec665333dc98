#include "lipsync/lipsync.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "common/tool_error.h"
#include "lipsync/audio_input.h"
#include "lipsync/cmu_phones.h"
#include "lipsync/forced_aligner.h"
#include "lipsync/phone_aligner.h"
#include "lipsync/phone_recognizer.h"
#include "lipsync/recording_frames.h"
#include "lipsync/signal_phonemes.h"
#include "lipsync/voicing.h"
#include "lipsync/windows.h"
#include "speech/espeak_synth.h"

namespace Tavora::Tool {

namespace {

constexpr double kWindowSeconds = 20, kCutSearchSeconds = 4;
// Less voiced speech than this (in 10 ms frames) is no speech at all.
constexpr int kMinVoicedFrames = 8;

void AppendPhoneme(PhonemeTrack& track, TimedPhoneme p) {
    if (p.end <= p.start) return;
    // Silences in a row are one silence.
    if (!track.empty() && p.phoneme == "_" && track.back().phoneme == "_") {
        track.back().end = p.end;
        return;
    }
    track.push_back(std::move(p));
}

// Recognition or the signal, window by window over the whole recording.
// Returns the number of voiced frames heard.
int ListenInWindows(const std::string& path, PhoneRecognizer* recognizer, LipsyncResult& result) {
    AudioInput audio(path);
    std::vector<float> pending;
    double offset = 0;
    int voiced = 0;
    bool ended = false;
    const std::size_t windowSamples = static_cast<std::size_t>(kWindowSeconds * kSpeechRate);
    while (!ended || !pending.empty()) {
        while (!ended && pending.size() < windowSamples) ended = audio.Read(pending, windowSamples - pending.size()) == 0;
        const std::size_t cut = ended ? pending.size() : QuietCut(pending, kWindowSeconds, kCutSearchSeconds);
        if (cut == 0) break;
        const std::vector<FrameVoice> voices = AnalyseVoice(pending.data(), cut);
        for (const FrameVoice& v : voices) voiced += IsVoicedSpeech(v) ? 1 : 0;
        PhonemeTrack window;
        if (recognizer != nullptr) {
            for (const RecognizedPhone& r : recognizer->Recognize(pending.data(), cut)) {
                TimedPhoneme p;
                p.phoneme = CmuToEspeak(r.phone);
                p.start = offset + r.startFrame * 0.01;
                p.end = std::min(offset + r.endFrame * 0.01, offset + static_cast<double>(cut) / kSpeechRate);
                window.push_back(p);
            }
        } else {
            std::vector<Cepstrum> cepstra = ComputeMfcc(std::vector<float>(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(cut)));
            window = SignalPhonemes(cepstra, voices, offset);
        }
        // Stress for the head's nods, from this window's sound.
        for (TimedPhoneme& p : window) p.start -= offset, p.end -= offset;
        EstimateStress(window, ToPcm16(pending.data(), cut), kSpeechRate);
        for (TimedPhoneme& p : window) {
            p.start += offset, p.end += offset;
            AppendPhoneme(result.phonemes, p);
        }
        offset += static_cast<double>(cut) / kSpeechRate;
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(cut));
    }
    result.seconds = offset;
    return voiced;
}

}  // namespace

bool IsEnglish(const std::string& voice) { return voice == "en" || voice.rfind("en-", 0) == 0 || voice.rfind("en_", 0) == 0; }

const char* MethodName(LipsyncMethod method) {
    switch (method) {
        case LipsyncMethod::Aligned: return "aligned to the transcript";
        case LipsyncMethod::Recognized: return "phone recognition";
        case LipsyncMethod::FromSignal: return "from the signal";
        case LipsyncMethod::NoSpeech: return "no speech";
    }
    return "";
}

LipsyncResult Lipsync(const std::string& audioPath, const LipsyncOptions& o) {
    LipsyncResult result;
    const bool english = IsEnglish(o.voice) && o.recognize;
    const std::string model = o.acousticModel.empty() ? DefaultAcousticModelFolder() : o.acousticModel;
    if (!o.text.empty()) {
        AudioInput audio(audioPath);
        RecordingFrames frames(audio);
        std::unique_ptr<PhoneAligner> aligner;
        if (o.acousticAlignment) {
            try {
                aligner = std::make_unique<PhoneAligner>(model);
            } catch (const ToolError& e) {
                result.notes.push_back(std::string(e.what()) + ": aligning by time warping alone, which is less exact");
            }
        }
        Alignment alignment = AlignTranscript(frames, o.text, o.voice, aligner.get());
        frames.SkipToEnd();
        result.seconds = frames.Seconds();
        result.squeezed = alignment.squeezed;
        if (frames.VoicedFrames() < kMinVoicedFrames) {
            result.method = LipsyncMethod::NoSpeech;
            result.notes.push_back("no speech in the recording: the mouth stays at rest");
            return result;
        }
        if (alignment.squeezed <= o.maxSqueezed && !alignment.phonemes.empty()) {
            result.phonemes = std::move(alignment.phonemes);
            result.method = LipsyncMethod::Aligned;
            return result;
        }
        char line[200];
        std::snprintf(line, sizeof line,
                      "the transcript does not fit the audio (the alignment squeezed %.0f%% of the phones, "
                      "trusted up to %.0f%%): lip sync %s instead",
                      100 * alignment.squeezed, 100 * o.maxSqueezed,
                      english ? "by phone recognition" : "from the signal");
        result.notes.push_back(line);
    }
    std::unique_ptr<PhoneRecognizer> recognizer;
    if (english) recognizer = std::make_unique<PhoneRecognizer>(model);
    else if (o.text.empty())
        result.notes.push_back("no acoustic model for " + o.voice + ": lip sync from the signal");
    result.phonemes.clear();
    const int voiced = ListenInWindows(audioPath, recognizer.get(), result);
    result.method = english ? LipsyncMethod::Recognized : LipsyncMethod::FromSignal;
    if (voiced < kMinVoicedFrames) {
        result.phonemes.clear();
        result.method = LipsyncMethod::NoSpeech;
        result.notes.push_back("no speech in the recording: the mouth stays at rest");
    }
    return result;
}

}  // namespace Tavora::Tool
