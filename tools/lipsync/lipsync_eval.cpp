/*
 * Runs lip sync on recordings whose sounds and times are known and measures how near the result
 * comes. RunLipsync turns a mode into options, and both evaluators go through it: the phonemes
 * found become cues by way of TimeVisemes, and the scorer compares them with festival's phones or
 * with the visemes of espeak-ng's own phonemes. RoundingSamples takes another path, pairing the
 * sound of each doubtful vowel with what was really spoken. Nothing is kept between calls.
 */
#include "lipsync/lipsync_eval.h"

#include <cmath>
#include <ctime>

#include "lipsync/audio_input.h"
#include "lipsync/lipsync_score.h"
#include "speech/espeak_synth.h"
#include "visemes/coarticulation.h"

namespace Tavora::Tool {

const char* EvalModeName(EvalMode mode) {
    switch (mode) {
        case EvalMode::WithTranscript: return "with transcript";
        case EvalMode::WarpingOnly: return "transcript, DTW only";
        case EvalMode::WithoutTranscript: return "without transcript";
        case EvalMode::SignalOnly: return "signal only";
    }
    return "";
}

std::vector<VisemeStart> ResultVisemes(const LipsyncResult& result, const VisemeMap& map) {
    std::vector<VisemeStart> cues;
    // A span's end is dropped, because the scorer takes a cue to last until the next one starts.
    for (const VisemeSpan& span : TimeVisemes(result.phonemes, map, result.seconds)) cues.push_back({span.start, span.viseme});
    return cues;
}

namespace {

// Lip sync of a recording in a mode, with its cues and processor time.
struct TimedRun {
    LipsyncResult result;
    std::vector<VisemeStart> cues;
    double cpuSeconds = 0;
};

TimedRun RunLipsync(const std::string& wav, const std::string& text, EvalMode mode, const VisemeMap& map) {
    LipsyncOptions options;
    // In the other two modes the text stays empty, which is how Lipsync is told that there is no
    // transcript.
    if (mode == EvalMode::WithTranscript || mode == EvalMode::WarpingOnly) options.text = text;
    options.acousticAlignment = mode != EvalMode::WarpingOnly;
    options.recognize = mode != EvalMode::SignalOnly;
    TimedRun run;
    // Processor time of the whole process, not time on the clock. Turning phonemes into cues is
    // inside the measured stretch too.
    const std::clock_t start = std::clock();
    run.result = Lipsync(wav, options);
    run.cues = ResultVisemes(run.result, map);
    run.cpuSeconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    return run;
}

}  // namespace

UtteranceResult EvaluateUtterance(const TruthUtterance& u, EvalMode mode, const VisemeMap& map) {
    const TimedRun run = RunLipsync(u.wav, u.text, mode, map);
    UtteranceResult r;
    r.cpuSeconds = run.cpuSeconds;
    r.score = ScoreVisemes(u.phones, run.cues);
    r.method = run.result.method;
    r.seconds = run.result.seconds;
    return r;
}

SyntheticUtterance SpeakWithEspeak(const std::string& text, const std::string& wav, int fileRate) {
    Speech speech = Synthesize(text, "en-us", kDefaultRate);
    // The truth where the mouth is: a stop from its closure on.
    StartAtClosures(speech);
    std::vector<float> samples(speech.samples.size());
    // Brings 16-bit samples into [-1, 1): 16384 becomes 0.5.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = speech.samples[i] / 32768.0f;
    const int rate = fileRate == 0 ? speech.sampleRate : fileRate;
    // The truth's times are in seconds, so they hold at whatever rate the file is written.
    if (rate != speech.sampleRate) samples = Resample(samples, speech.sampleRate, rate);
    WriteWav16(wav, samples, rate);
    return {text, wav, speech.phonemes, speech.Seconds()};
}

namespace {

// Starts of the phonemes (not pauses) of got less those of truth, matched
// in order by name: a phoneme of got matches the next one of truth of
// the same name within a few places.
void AddOnsetOffsets(const PhonemeTrack& truth, const PhonemeTrack& got, SyntheticResult& r) {
    // With truth a b c d and t at a, a heard c matches and moves t to d, while a heard d lies one
    // place too far and is passed over, leaving t at a. Pauses in the truth are not skipped, so
    // they take up places here.
    constexpr std::size_t kLookAhead = 3;
    std::size_t t = 0;
    for (const TimedPhoneme& p : got) {
        if (p.phoneme.empty() || p.phoneme[0] == '_') continue;
        for (std::size_t k = t; k < truth.size() && k < t + kLookAhead; ++k) {
            if (truth[k].phoneme != p.phoneme) continue;
            // Positive when the alignment is late: 0.53 against 0.50 adds 0.03. Early and late
            // starts cancel out in the sum, which gives a mean once divided by onsets.
            r.onsetOffset += p.start - truth[k].start;
            ++r.onsets;
            // Going on after the match keeps the order and stops one phoneme of the truth from
            // being matched twice.
            t = k + 1;
            break;
        }
    }
}

}  // namespace

SyntheticResult EvaluateSynthetic(const SyntheticUtterance& u, EvalMode mode, const VisemeMap& map) {
    const TimedRun run = RunLipsync(u.wav, u.text, mode, map);
    SyntheticResult r;
    r.cpuSeconds = run.cpuSeconds;
    r.score = ScoreVisemeSpans(TimeVisemes(u.phonemes, map, u.seconds), run.cues);
    r.method = run.result.method;
    r.seconds = run.result.seconds;
    if (mode == EvalMode::WithTranscript || mode == EvalMode::WarpingOnly) AddOnsetOffsets(u.phonemes, run.result.phonemes, r);
    return r;
}

namespace {

// The share of frames in [start, end) whose truth is a rounded sound.
double RoundedShare(const std::vector<TruthPhone>& truth, double start, double end) {
    constexpr int kRoundClass = 4;
    int frames = 0, rounded = 0;
    // Looks at the middle of each frame, counted from start. A stretch no longer than half a frame
    // has none and gives 0.
    for (double t = start + kFrameSeconds / 2; t < end; t += kFrameSeconds) {
        // Counted even where no phone of the truth covers the frame, which lowers the share.
        ++frames;
        for (const TruthPhone& p : truth)
            if (p.start <= t && t < p.end) rounded += CoarseClass(TruthViseme(p.phone)) == kRoundClass ? 1 : 0;
    }
    return frames > 0 ? static_cast<double>(rounded) / frames : 0;
}

}  // namespace

std::vector<RoundingSample> RoundingSamples(const TruthUtterance& u) {
    LipsyncOptions options;
    // The vowel must be the one recognition heard. With the choice on, it could already be swapped
    // for its partner, and the samples would no longer show what the choice has to decide from.
    options.chooseRounding = false;
    const LipsyncResult result = Lipsync(u.wav, options);
    const std::vector<float> samples = ReadAllAudio(u.wav);
    // The utterance is analysed in one piece from its first sample, so a time divided by
    // kFrameSeconds is directly a frame's index below.
    const WindowSound sound =
        AnalyseWindowSound(samples.data(), samples.size(), AnalyseVoice(samples.data(), samples.size()));
    const Cepstrum mean = VoicedMeanCepstrum(sound.cepstra, sound.voices);
    const Formants meanFormants = VoicedMeanFormants(sound.formants, sound.voices);
    std::vector<RoundingSample> out;
    for (const TimedPhoneme& p : result.phonemes) {
        RoundingSample s;
        if (RoundingPartner(p.phoneme).empty() ||
            !VowelSoundFeatures(sound, mean, meanFormants, static_cast<int>(std::lround(p.start / kFrameSeconds)),
                                static_cast<int>(std::lround(p.end / kFrameSeconds)), s.features))
            continue;
        s.heard = p.phoneme;
        // Exactly half is not enough: 3 rounded frames of 6 count as unrounded.
        s.rounded = RoundedShare(u.phones, p.start, p.end) > 0.5;
        out.push_back(s);
    }
    return out;
}

}  // namespace Tavora::Tool
