/*
 * Turns speech into labelled examples for fitting the onset model. Each recording goes through
 * recognition for the onsets heard and their features, while a second, better-informed phone track
 * (the synthesizer's own phones, or an alignment to the transcript) says through a callback
 * whether the lips were closed at that time. DevelopmentOnsetSamples gathers these from
 * synthesized sentences and telephone prompts, and FitOnsetModel hands them to the fitter shared
 * with lip rounding. Onset and truth are matched by time alone, so both tracks must count seconds
 * from the start of the same recording.
 */
#include "lipsync/bilabial_onset_samples.h"

#include <cmath>

#include "common/tool_error.h"
#include "lipsync/audio_input.h"
#include "lipsync/eval_sentences.h"
#include "lipsync/lipsync.h"
#include "lipsync/lipsync_eval.h"
#include "lipsync/spoken_prompts.h"

namespace Tavora::Tool {

namespace {

// How far after an onset the sound that starts there is looked for.
constexpr double kAfter = 0.02, kPauseReach = 0.06;

bool IsBilabialName(const std::string& phone) { return phone == "p" || phone == "b" || phone == "m" || phone == "em"; }

// The name of the phone sounding at t + kAfter, or of the first sound
// within kPauseReach after it when a pause sounds there.
template <typename Track, typename Name, typename IsPause>
std::string SoundAfter(const Track& track, double t, Name name, IsPause isPause) {
    // Looking a little late absorbs small timing differences: with t = 1.00 and the true sound
    // starting at 1.01, the lookup at 1.02 still lands in that sound rather than in the pause
    // before it.
    const double at = t + kAfter;
    for (std::size_t i = 0; i < track.size(); ++i) {
        if (track[i].end <= at || track[i].start > at) continue;
        if (!isPause(name(track[i]))) return name(track[i]);
        // The reach counts from the shifted time, so up to 0.08 s after t: for t = 1.00 a sound
        // starting at 1.07 is taken, one at 1.09 is not. The neighbour's name is returned without
        // a second pause test, which does no harm here since a pause's name is no bilabial.
        if (i + 1 < track.size() && track[i + 1].start <= at + kPauseReach) return name(track[i + 1]);
        return "";
    }
    // Reached when no phone covers the time, as in a gap or past the track's end; the empty name
    // counts as not closed.
    return "";
}

}  // namespace

bool TruthClosedAt(const std::vector<TruthPhone>& truth, double t) {
    return IsBilabialName(SoundAfter(
        truth, t, [](const TruthPhone& p) { return p.phone; },
        [](const std::string& n) { return n == "pau" || n == "h#" || n == "brth"; }));
}

bool PhonemesClosedAt(const PhonemeTrack& phonemes, double t) {
    return IsBilabialName(SoundAfter(
        phonemes, t, [](const TimedPhoneme& p) { return p.phoneme; },
        [](const std::string& n) { return !n.empty() && n[0] == '_'; }));
}

std::vector<OnsetSample> OnsetSamples(const std::string& wav, const std::function<bool(double)>& closedAt, bool all) {
    LipsyncOptions options;
    // With the choice on, the model's own p, b and m would replace the names heard, and
    // MayBeBilabial would then drop those very onsets from the samples.
    options.chooseBilabialOnsets = false;
    const LipsyncResult result = Lipsync(wav, options);
    const std::vector<float> samples = ReadAllAudio(wav);
    const std::vector<Cepstrum> cepstra = ComputeMfcc(samples);
    const std::vector<FrameVoice> voices = AnalyseVoice(samples.data(), samples.size());
    const Cepstrum mean = VoicedMeanCepstrum(cepstra, voices);
    std::vector<OnsetSample> out;
    for (std::size_t i = 0; i < result.phonemes.size(); ++i) {
        const TimedPhoneme& p = result.phonemes[i];
        if (!IsOnset(result.phonemes, i) || (!all && !MayBeBilabial(p.phoneme))) continue;
        OnsetSample s;
        s.heard = p.phoneme;
        // The rounding to a frame matches ChooseBilabialOnsets, so fitting and use measure the
        // same frames. An onset with fewer than eight frames from it to the end (three of burst,
        // five of transition) gives no sample.
        if (!OnsetFeaturesAt(cepstra, voices, mean, static_cast<int>(std::lround(p.start / kFrameSeconds)), s.features))
            continue;
        s.closed = closedAt(p.start);
        out.push_back(s);
    }
    return out;
}

namespace {

// The development prompts' onsets, labelled by the prompt's alignment to
// its transcript (prompts whose transcript is not used are left out).
void AddPromptSamples(bool all, std::vector<OnsetSample>& out) {
    std::vector<SpokenPrompt> prompts;
    try {
        prompts = LoadPrompts(DefaultPromptFolder(), DefaultPromptTranscripts());
    } catch (const ToolError&) {
        // Prompts are optional: without them the fit goes on with the synthesized speech.
        return;
    }
    for (const SpokenPrompt& prompt : prompts) {
        // Held-out prompts are what the evaluation set is scored on, so fitting on them would
        // flatter its figures.
        if (IsHeldOut(prompt.name)) continue;
        LipsyncOptions options;
        options.text = prompt.text;
        const LipsyncResult aligned = Lipsync(prompt.wav, options);
        // Without a true alignment the phonemes would not come from the transcript, and
        // recognition would be labelling its own mistakes.
        if (aligned.method != LipsyncMethod::Aligned || aligned.spans.size() != 1) continue;
        const auto closedAt = [&](double t) { return PhonemesClosedAt(aligned.phonemes, t); };
        for (OnsetSample& s : OnsetSamples(prompt.wav, closedAt, all)) out.push_back(std::move(s));
    }
}

}  // namespace

std::vector<OnsetSample> DevelopmentOnsetSamples(const std::string& folder, bool all) {
    std::vector<OnsetSample> out;
    for (const std::string& voice : FestivalVoices())
        for (const TruthUtterance& u : SpeakWithFestival(DevelopmentSentences(), voice, folder + "/" + voice)) {
            const auto closedAt = [&](double t) { return TruthClosedAt(u.phones, t); };
            for (OnsetSample& s : OnsetSamples(u.wav, closedAt, all)) out.push_back(std::move(s));
        }
    // espeak-ng's voice at its own rate and at 8 kHz, by its own phonemes.
    for (const int rate : {0, 8000})
        for (std::size_t i = 0; i < DevelopmentSentences().size(); ++i) {
            // The rate is part of the name so that the 8 kHz pass does not overwrite the first
            // one's recordings, as in espeak-0-3.wav and espeak-8000-3.wav.
            const std::string wav = folder + "/espeak-" + std::to_string(rate) + "-" + std::to_string(i) + ".wav";
            const SyntheticUtterance u = SpeakWithEspeak(DevelopmentSentences()[i], wav, rate);
            const auto closedAt = [&](double t) { return PhonemesClosedAt(u.phonemes, t); };
            for (OnsetSample& s : OnsetSamples(u.wav, closedAt, all)) out.push_back(std::move(s));
        }
    AddPromptSamples(all, out);
    return out;
}

OnsetModel FitOnsetModel(const std::vector<OnsetSample>& samples) {
    std::vector<RoundingSample> labelled;
    // The closure label takes the place of the rounded flag, so RoundingChance on the resulting
    // model gives the chance of a closure.
    for (const OnsetSample& s : samples) labelled.push_back({s.heard, s.features, s.closed});
    return FitVowelRoundingModel(labelled);
}

}  // namespace Tavora::Tool
