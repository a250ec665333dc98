#include "lipsync/lipsync.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "common/progress.h"
#include "common/tool_error.h"
#include "lipsync/audio_input.h"
#include "lipsync/bilabial_onsets.h"
#include "lipsync/cmu_phones.h"
#include "lipsync/forced_aligner.h"
#include "lipsync/lip_rounding.h"
#include "lipsync/phone_aligner.h"
#include "lipsync/phone_recognizer.h"
#include "lipsync/recording_frames.h"
#include "lipsync/signal_phonemes.h"
#include "lipsync/silent_closures.h"
#include "lipsync/voiced_ends.h"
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

// The phonemes of samples [0, count) by recognition (or the signal when
// recognizer is null), with the stress of their sound, times from offset.
// voices: the samples' voicing (AnalyseVoice); rounding: the model that
// chooses between confusable vowels, onsets: the one that finds lip
// closures at onsets, each or null.
PhonemeTrack Hear(const float* samples, std::size_t count, const std::vector<FrameVoice>& voices, double offset,
                  PhoneRecognizer* recognizer, const RoundingModel* rounding, const OnsetModel* onsets) {
    PhonemeTrack window;
    if (recognizer != nullptr) {
        for (const RecognizedPhone& r : recognizer->Recognize(samples, count)) {
            TimedPhoneme p;
            p.phoneme = CmuToEspeak(r.phone);
            p.start = r.startFrame * 0.01;
            p.end = std::min(r.endFrame * 0.01, static_cast<double>(count) / kSpeechRate);
            window.push_back(p);
        }
        // The last sound before each pause, as the aligner's, while the voice lasts.
        ExtendIntoVoicing([&](int f) -> const FrameVoice& { return voices[static_cast<std::size_t>(f)]; }, 0,
                          static_cast<int>(voices.size()), true, window);
        if (rounding != nullptr || onsets != nullptr) {
            const WindowSound sound = AnalyseWindowSound(samples, count, voices);
            if (rounding != nullptr) ChooseRounding(window, sound, *rounding);
            if (onsets != nullptr) ChooseBilabialOnsets(window, sound.cepstra, voices, *onsets);
        }
    } else {
        const std::vector<Cepstrum> cepstra = ComputeMfcc(std::vector<float>(samples, samples + count));
        window = SignalPhonemes(cepstra, voices, 0);
    }
    // Stress for the head's nods, from this window's sound.
    EstimateStress(window, ToPcm16(samples, count), kSpeechRate);
    for (TimedPhoneme& p : window) p.start += offset, p.end += offset;
    return window;
}

// Progress over the recording's seconds: a bar for recordings long enough
// that the wait shows, and the thread's progress sink told of any.
std::unique_ptr<Progress> MaybeProgress(bool wanted, const AudioInput& audio, const char* label) {
    constexpr double kLongSeconds = 60;
    const bool bar = wanted && audio.Seconds() >= kLongSeconds;
    if (!bar && !HasProgressSink()) return nullptr;
    return std::make_unique<Progress>(label, static_cast<int>(std::ceil(audio.Seconds())), bar);
}

// Recognition or the signal, window by window over the whole recording.
// Returns the number of voiced frames heard.
int ListenInWindows(const std::string& path, PhoneRecognizer* recognizer, const RoundingModel* rounding,
                    const OnsetModel* onsets, bool showProgress, LipsyncResult& result) {
    AudioInput audio(path);
    const std::unique_ptr<Progress> progress = MaybeProgress(showProgress, audio, "listening");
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
        for (TimedPhoneme& p : Hear(pending.data(), cut, voices, offset, recognizer, rounding, onsets)) AppendPhoneme(result.phonemes, p);
        offset += static_cast<double>(cut) / kSpeechRate;
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(cut));
        if (progress != nullptr) progress->Step(static_cast<int>(offset));
    }
    if (progress != nullptr) progress->Finish();
    result.seconds = offset;
    return voiced;
}

// The aligned phonemes with those of each unfit stretch replaced by what
// recognition (or the signal) hears there. The recording is read again
// from its start, keeping only the stretch at hand.
PhonemeTrack HearUnfit(const std::string& path, const PhonemeTrack& aligned, const std::vector<TimeStretch>& unfit,
                       PhoneRecognizer* recognizer, const RoundingModel* rounding, const OnsetModel* onsets) {
    AudioInput audio(path);
    std::vector<float> buffer;  // samples from bufferStart on
    std::size_t bufferStart = 0;
    bool ended = false;
    PhonemeTrack out;
    std::size_t next = 0;  // first aligned phoneme not yet copied
    for (const TimeStretch& stretch : unfit) {
        // The aligned phonemes before the stretch, the last one cut at its start.
        for (; next < aligned.size() && aligned[next].start < stretch.start; ++next) {
            TimedPhoneme p = aligned[next];
            p.end = std::min(p.end, stretch.start);
            AppendPhoneme(out, p);
        }
        const std::size_t a = static_cast<std::size_t>(stretch.start * kSpeechRate);
        const std::size_t b = static_cast<std::size_t>(stretch.end * kSpeechRate);
        while (!ended && bufferStart + buffer.size() < b) ended = audio.Read(buffer, b - bufferStart - buffer.size()) == 0;
        const std::size_t drop = std::min(buffer.size(), a > bufferStart ? a - bufferStart : 0);
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(drop));
        bufferStart += drop;
        // In windows of at most kWindowSeconds, cut where it is quiet.
        std::size_t done = 0;
        const std::size_t count = std::min(buffer.size(), b - bufferStart);
        while (done < count) {
            const std::vector<float> rest(buffer.begin() + static_cast<std::ptrdiff_t>(done),
                                          buffer.begin() + static_cast<std::ptrdiff_t>(count));
            const std::size_t cut = QuietCut(rest, kWindowSeconds, kCutSearchSeconds);
            if (cut == 0) break;
            const double offset = static_cast<double>(bufferStart + done) / kSpeechRate;
            const std::vector<FrameVoice> voices = AnalyseVoice(rest.data(), cut);
            for (TimedPhoneme& p : Hear(rest.data(), cut, voices, offset, recognizer, rounding, onsets)) AppendPhoneme(out, p);
            done += cut;
        }
        // The aligned phonemes after the stretch, the first one cut at its end.
        for (; next < aligned.size() && aligned[next].end <= stretch.end; ++next) {
        }
        if (next < aligned.size() && aligned[next].start < stretch.end) {
            TimedPhoneme p = aligned[next];
            p.start = stretch.end;
            AppendPhoneme(out, p);
            ++next;
        }
    }
    for (; next < aligned.size(); ++next) AppendPhoneme(out, aligned[next]);
    return out;
}

// The spans of a result: aligned, less the unfit stretches heard by other means.
std::vector<LipsyncSpan> SpansOf(const std::vector<TimeStretch>& unfit, double seconds, LipsyncMethod other) {
    std::vector<LipsyncSpan> spans;
    double at = 0;
    for (const TimeStretch& s : unfit) {
        const double start = std::clamp(s.start, at, seconds), end = std::clamp(s.end, start, seconds);
        if (start > at) spans.push_back({at, start, LipsyncMethod::Aligned});
        if (end > start) spans.push_back({start, end, other});
        at = end;
    }
    if (seconds > at) spans.push_back({at, seconds, LipsyncMethod::Aligned});
    return spans;
}

double SpeechSeconds(const PhonemeTrack& track) {
    double seconds = 0;
    for (const TimedPhoneme& p : track)
        if (p.phoneme != "_") seconds += p.end - p.start;
    return seconds;
}

std::string Stretches(const std::vector<TimeStretch>& unfit) {
    constexpr std::size_t kListed = 6;
    std::string list;
    char item[64];
    for (std::size_t i = 0; i < unfit.size() && i < kListed; ++i) {
        std::snprintf(item, sizeof item, "%s%.2f-%.2f s", i == 0 ? "" : ", ", unfit[i].start, unfit[i].end);
        list += item;
    }
    if (unfit.size() > kListed) list += ", ...";
    return list;
}

}  // namespace

// The separator is needed and case counts: "eng" and "EN-us" are not English here.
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

const char* MethodKey(LipsyncMethod method) {
    switch (method) {
        case LipsyncMethod::Aligned: return "aligned";
        case LipsyncMethod::Recognized: return "recognized";
        case LipsyncMethod::FromSignal: return "signal";
        case LipsyncMethod::NoSpeech: return "none";
    }
    return "";
}

std::string CuesJsonWithMethods(const std::string& cuesJson, const std::vector<LipsyncSpan>& spans) {
    const std::size_t close = cuesJson.rfind('}');
    if (close == std::string::npos) return cuesJson;
    std::string out = cuesJson.substr(0, close);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    out += ",\n\"methods\": [";
    char line[120];
    for (std::size_t i = 0; i < spans.size(); ++i) {
        std::snprintf(line, sizeof line, "%s\n  {\"start\": %.3f, \"end\": %.3f, \"method\": \"%s\"}", i == 0 ? "" : ",",
                      spans[i].start, spans[i].end, MethodKey(spans[i].method));
        out += line;
    }
    out += "\n]}\n";
    return out;
}

namespace {

// What one lip sync works with: the options, and what follows from them.
struct LipsyncPlan {
    explicit LipsyncPlan(const LipsyncOptions& o)
        : options(o),
          english(IsEnglish(o.voice) && o.recognize),
          other(english ? LipsyncMethod::Recognized : LipsyncMethod::FromSignal),
          model(o.acousticModel.empty() ? DefaultAcousticModelFolder() : o.acousticModel) {}

    const LipsyncOptions& options;
    const bool english;  // phone recognition where the transcript is not used
    const LipsyncMethod other;
    const std::string model;
    std::unique_ptr<PhoneRecognizer> recognizer;

    const RoundingModel* Rounding() const { return options.chooseRounding ? &BuiltinRoundingModel() : nullptr; }
    const OnsetModel* Onsets() const { return options.chooseBilabialOnsets ? &BuiltinOnsetModel() : nullptr; }

    PhoneRecognizer* Recognizer() {
        if (english && recognizer == nullptr) recognizer = std::make_unique<PhoneRecognizer>(model);
        return recognizer.get();
    }
};

// The transcript aligned through the recording's frames (by the acoustic
// model when it loads, else by time warping alone, with a note).
Alignment AlignFrames(const std::string& audioPath, const LipsyncPlan& plan, LipsyncResult& result, int& voicedFrames) {
    AudioInput audio(audioPath);
    std::unique_ptr<Progress> progress = MaybeProgress(plan.options.progress, audio, "aligning");
    RecordingFrames frames(audio, progress.get());
    std::unique_ptr<PhoneAligner> aligner;
    if (plan.options.acousticAlignment) {
        try {
            aligner = std::make_unique<PhoneAligner>(plan.model);
        } catch (const ToolError& e) {
            result.notes.push_back(std::string(e.what()) + ": aligning by time warping alone, which is less exact");
        }
    }
    Alignment alignment = AlignTranscript(frames, plan.options.text, plan.options.voice, aligner.get());
    frames.SkipToEnd();
    if (progress != nullptr) progress->Finish();
    result.seconds = frames.Seconds();
    result.squeezed = alignment.squeezed;
    voicedFrames = frames.VoicedFrames();
    return alignment;
}

void SetNoSpeech(LipsyncResult& result) {
    result.phonemes.clear();
    result.method = LipsyncMethod::NoSpeech;
    result.spans = {{0, result.seconds, LipsyncMethod::NoSpeech}};
    result.notes.push_back("no speech in the recording: the mouth stays at rest");
}

// The aligned phonemes, the unfit stretches heard again by the other
// means, with a note naming them.
void UseAlignment(const std::string& audioPath, Alignment& alignment, double unfitSeconds, LipsyncPlan& plan,
                  LipsyncResult& result) {
    result.method = LipsyncMethod::Aligned;
    if (alignment.unfit.empty()) {
        result.phonemes = std::move(alignment.phonemes);
    } else {
        result.phonemes = HearUnfit(audioPath, alignment.phonemes, alignment.unfit, plan.Recognizer(), plan.Rounding(), plan.Onsets());
        char line[160];
        std::snprintf(line, sizeof line, "the transcript does not fit %zu stretch%s of the audio (%.1f s): %s there: ",
                      alignment.unfit.size(), alignment.unfit.size() == 1 ? "" : "es", unfitSeconds,
                      plan.english ? "phone recognition" : "lip sync from the signal");
        result.notes.push_back(line + Stretches(alignment.unfit));
    }
    // Only with a transcript: there each p and b after a pause is there to
    // be given its closure (recognition misses such stops more often than
    // it places them late, and on festival's voices moving its own cost a
    // little).
    StartStopsBeforeRelease(result.phonemes);
    result.spans = SpansOf(alignment.unfit, result.seconds, plan.other);
}

// With a transcript: true when it was used (or there is no speech), else
// false with a note saying why it was not.
bool LipsyncWithTranscript(const std::string& audioPath, LipsyncPlan& plan, LipsyncResult& result) {
    int voiced = 0;
    Alignment alignment = AlignFrames(audioPath, plan, result, voiced);
    if (voiced < kMinVoicedFrames) {
        SetNoSpeech(result);
        return true;
    }
    double unfitSeconds = 0;
    for (const TimeStretch& s : alignment.unfit) unfitSeconds += s.end - s.start;
    const double speech = SpeechSeconds(alignment.phonemes);
    // Time warping alone tells no fit; its squeezed share is -1.
    const double fitted = speech > 0 ? 1 - std::min(1.0, unfitSeconds / speech) : 0;
    if (!alignment.phonemes.empty() && fitted >= plan.options.minFitted) {
        UseAlignment(audioPath, alignment, unfitSeconds, plan, result);
        return true;
    }
    const char* instead = plan.english ? "by phone recognition" : "from the signal";
    char line[240];
    if (alignment.phonemes.empty())
        std::snprintf(line, sizeof line, "the transcript could not be aligned to the audio: lip sync %s instead", instead);
    else
        std::snprintf(line, sizeof line,
                      "the transcript does not fit the audio (it fits %.0f%% of the speech, used from %.0f%% on): "
                      "lip sync %s instead",
                      100 * fitted, 100 * plan.options.minFitted, instead);
    result.notes.push_back(line);
    return false;
}

}  // namespace

LipsyncResult Lipsync(const std::string& audioPath, const LipsyncOptions& o) {
    LipsyncResult result;
    LipsyncPlan plan(o);
    if (!o.text.empty() && LipsyncWithTranscript(audioPath, plan, result)) return result;
    if (!plan.english && o.text.empty()) result.notes.push_back("no acoustic model for " + o.voice + ": lip sync from the signal");
    result.phonemes.clear();
    const int voiced = ListenInWindows(audioPath, plan.Recognizer(), plan.Rounding(), plan.Onsets(), o.progress, result);
    if (voiced < kMinVoicedFrames) {
        SetNoSpeech(result);
        return result;
    }
    result.method = plan.other;
    result.spans = {{0, result.seconds, result.method}};
    return result;
}

}  // namespace Tavora::Tool
