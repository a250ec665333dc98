// tavora_eval_lipsync: the lip-sync evaluation. festival speaks the
// sentences of a set with each of its two US English voices; lip sync
// runs on every recording with the transcript, without it, and from the
// signal alone; the figures are printed per voice and mode. espeak-ng
// speaks them too (at its own rate and at 8 kHz), scored against its own
// phoneme events. Then real speech: the telephone prompts of
// asterisk-core-sounds-en-wav (when installed) at their own 8 kHz and
// resampled to 16 kHz, with and without their transcripts
// (lipsync/spoken_prompts.h), with the share of voiced frames whose cue
// is rest. Closures shown where there is none count as false: against
// the truth ("false PP": closed-lips cues that meet no closure of the
// truth, of all closed-lips cues) and, on the prompts without their
// transcripts, against the same prompt aligned to it ("unaligned").
//
//   tavora_eval_lipsync [--set evaluation|development] [--keep DIR] [--check]
//                       [--only festival|espeak|prompts]
//   tavora_eval_lipsync --fit-rounding
//   tavora_eval_lipsync --fit-bilabial-onsets
//
// --fit-rounding fits the lip-rounding models on festival speaking the
// prose of Debian's licence texts (lipsync/rounding_sentences.h), checks
// them on the development sentences and prints them as
// lipsync/lip_rounding_model.cpp holds them; --fit-bilabial-onsets the
// bilabial-onset model on the development data
// (lipsync/bilabial_onset_samples.h), as lipsync/bilabial_onsets_model.cpp
// holds it.
//
// The evaluation set takes the held-out part of the prompts, the
// development set the rest. --check exits with 1 when a figure misses its
// target (festival with transcript: coarse 0.90 and bilabials 0.90;
// without: coarse 0.85; espeak-ng at its own rate with transcript:
// aligned every time, coarse 0.85; prompts at 8 kHz with transcript: 95% of the transcripts
// used, closures within 10% of the words', the cues reaching the end of
// the voiced audio on every prompt; without: 80% of the closures).
#include <cstdio>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>

#include "common/tool_error.h"
#include "lipsync/audio_input.h"
#include "lipsync/bilabial_onset_samples.h"
#include "lipsync/eval_sentences.h"
#include "lipsync/lipsync_eval.h"
#include "lipsync/phone_recognizer.h"
#include "lipsync/rounding_sentences.h"
#include "lipsync/spoken_prompts.h"

using namespace Tavora::Tool;

namespace {

struct Arguments {
    std::string set = "evaluation", keep, only;
    bool check = false, fitRounding = false, fitOnsets = false;
};

int Usage() {
    std::fprintf(stderr, "usage: tavora_eval_lipsync [--set evaluation|development] [--keep DIR] [--check] "
                         "[--only festival|espeak|prompts]\n       tavora_eval_lipsync --fit-rounding\n"
                         "       tavora_eval_lipsync --fit-bilabial-onsets\n");
    return 1;
}

bool ParseArguments(int argc, char** argv, Arguments& a) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--set" && i + 1 < argc) a.set = argv[++i];
        else if (arg == "--keep" && i + 1 < argc) a.keep = argv[++i];
        else if (arg == "--check") a.check = true;
        else if (arg == "--fit-rounding") a.fitRounding = true;
        else if (arg == "--fit-bilabial-onsets") a.fitOnsets = true;
        else if (arg == "--only" && i + 1 < argc) a.only = argv[++i];
        else return false;
    }
    return (a.set == "evaluation" || a.set == "development") &&
           (a.only.empty() || a.only == "festival" || a.only == "espeak" || a.only == "prompts");
}

void PrintScoreLine(const std::string& voice, EvalMode mode, const LipsyncScore& total, double audio, double cpu) {
    std::printf("%-22s %-21s %7.3f %7.3f %9.3f %6.3f %6d %6d %7.1fx %4d/%-4d", voice.c_str(), EvalModeName(mode),
                total.Coarse(), total.Exact(), total.Bilabial(), total.Round(), total.frames, total.bilabials,
                cpu > 0 ? audio / cpu : 0.0, total.falseClosures, total.closures);
}

// festival's two voices in every mode. Returns false when a target is missed.
bool EvaluateFestival(const std::vector<std::string>& sentences, const std::filesystem::path& folder,
                      const VisemeMap& map) {
    bool met = true;
    for (const std::string& voice : FestivalVoices()) {
        const std::vector<TruthUtterance> utterances = SpeakWithFestival(sentences, voice, (folder / voice).string());
        for (EvalMode mode : {EvalMode::WithTranscript, EvalMode::WarpingOnly, EvalMode::WithoutTranscript, EvalMode::SignalOnly}) {
            LipsyncScore total;
            double audio = 0, cpu = 0;
            int fellBack = 0;
            for (const TruthUtterance& u : utterances) {
                const UtteranceResult r = EvaluateUtterance(u, mode, map);
                total.Add(r.score);
                audio += r.seconds;
                cpu += r.cpuSeconds;
                if (mode == EvalMode::WithTranscript && r.method != LipsyncMethod::Aligned) ++fellBack;
            }
            PrintScoreLine(voice, mode, total, audio, cpu);
            if (fellBack > 0) std::printf("  (%d fell back)", fellBack);
            std::printf("\n");
            std::fflush(stdout);
            if (mode == EvalMode::WithTranscript && (total.Coarse() < 0.90 || total.Bilabial() < 0.90)) met = false;
            if (mode == EvalMode::WithoutTranscript && total.Coarse() < 0.85) met = false;
        }
    }
    return met;
}

// espeak-ng's own voice at its rate and at 8 kHz, with and without the
// transcript, with the aligned phonemes' mean onset against espeak-ng's
// events. Returns false when a target is missed.
bool EvaluateEspeak(const std::vector<std::string>& sentences, const std::filesystem::path& folder,
                    const VisemeMap& map) {
    std::filesystem::create_directories(folder);
    bool met = true;
    for (const int rate : {0, 8000}) {
        std::vector<SyntheticUtterance> utterances;
        for (std::size_t i = 0; i < sentences.size(); ++i)
            utterances.push_back(SpeakWithEspeak(
                sentences[i], (folder / (std::to_string(rate) + "-" + std::to_string(i) + ".wav")).string(), rate));
        const std::string voice = rate == 0 ? "espeak-ng en-us" : "espeak-ng en-us 8 kHz";
        for (EvalMode mode : {EvalMode::WithTranscript, EvalMode::WithoutTranscript}) {
            LipsyncScore total;
            double audio = 0, cpu = 0, offset = 0;
            int fellBack = 0, onsets = 0;
            for (const SyntheticUtterance& u : utterances) {
                const SyntheticResult r = EvaluateSynthetic(u, mode, map);
                total.Add(r.score);
                audio += r.seconds;
                cpu += r.cpuSeconds;
                offset += r.onsetOffset;
                onsets += r.onsets;
                if (mode == EvalMode::WithTranscript && r.method != LipsyncMethod::Aligned) ++fellBack;
            }
            PrintScoreLine(voice, mode, total, audio, cpu);
            if (onsets > 0) std::printf("  onsets %+.1f ms", 1000 * offset / onsets);
            if (fellBack > 0) std::printf("  (%d fell back)", fellBack);
            std::printf("\n");
            std::fflush(stdout);
            if (rate == 0 && mode == EvalMode::WithTranscript && (fellBack > 0 || total.Coarse() < 0.85)) met = false;
        }
    }
    return met;
}

// One mode's figures over the prompts.
struct PromptTally {
    int used = 0, found = 0, expected = 0, reached = 0, voiced = 0, rest = 0;
    int unaligned = 0;  // of those found (without transcript), the ones the prompt's alignment has not
    double fitted = 0, audio = 0, cpu = 0;
    std::vector<std::string> short_;  // the first prompts whose cues stop short

    // closures: those the words have (-1: not known); alone: those of s unaligned.
    void Add(const SpokenPrompt& p, const PromptScore& s, int closures, int alone) {
        used += s.aligned ? 1 : 0;
        fitted += s.fitted;
        audio += s.seconds;
        cpu += s.cpuSeconds;
        voiced += s.voicedFrames;
        rest += s.restFrames;
        if (s.ReachesEnd()) ++reached;
        else if (short_.size() < 4) short_.push_back(p.name + " " + std::to_string(s.voicedEnd - s.cuesEnd).substr(0, 4) + " s");
        if (closures >= 0) found += s.closures, expected += closures, unaligned += alone;
    }
    double Closures() const { return expected > 0 ? static_cast<double>(found) / expected : 0; }
};

void PrintPromptLine(bool resample, bool transcript, const PromptTally& t, double n) {
    std::printf("%-6s %-19s %7.1f%% %7.1f%% %9d %9d %7.1f%% %6.1f%% %6.1f%% %9d %7.1fx", resample ? "16 kHz" : "8 kHz",
                transcript ? "with transcript" : "without transcript", transcript ? 100 * t.used / n : 0.0,
                transcript ? 100 * t.fitted / n : 0.0, t.found, t.expected, 100 * t.Closures(), 100 * t.reached / n,
                t.voiced > 0 ? 100.0 * t.rest / t.voiced : 0.0, t.unaligned, t.cpu > 0 ? t.audio / t.cpu : 0.0);
    for (const std::string& name : t.short_) std::printf(" %s", name.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

// The prompts' part for the set, each at its own rate and resampled to
// 16 kHz, with and without transcript. Returns false when a target is missed.
bool EvaluatePrompts(bool heldOut, const std::filesystem::path& folder, const VisemeMap& map) {
    std::vector<SpokenPrompt> prompts;
    try {
        prompts = LoadPrompts(DefaultPromptFolder(), DefaultPromptTranscripts());
    } catch (const ToolError& e) {
        std::printf("no telephone prompts (%s): real speech left out\n", e.what());
        return true;
    }
    std::erase_if(prompts, [&](const SpokenPrompt& p) { return IsHeldOut(p.name) != heldOut; });
    const Pronunciations dictionary(DefaultAcousticModelFolder() + "/cmudict-en-us.dict");
    std::filesystem::create_directories(folder / "16k");
    std::printf("\ntelephone prompts, %s part (name hash %% 3 %s 0): %zu prompts, closures counted on those whose "
                "words are all in the dictionary\n",
                heldOut ? "held-out" : "development", heldOut ? "==" : "!=", prompts.size());
    std::printf("%-6s %-19s %8s %8s %9s %9s %8s %7s %7s %9s %8s\n", "rate", "mode", "used", "fitted", "closures",
                "expected", "share", "end", "rest", "unaligned", "speed");
    const double n = static_cast<double>(std::max<std::size_t>(1, prompts.size()));
    bool met = true;
    for (const bool resample : {false, true}) {
        std::vector<PromptScore> aligned(prompts.size());  // with transcript, for the run without
        for (const bool transcript : {true, false}) {
            PromptTally tally;
            for (const SpokenPrompt& p : prompts) {
                std::string wav = p.wav;
                if (resample) {
                    wav = (folder / "16k" / (std::to_string(&p - prompts.data()) + ".wav")).string();
                    if (transcript) WriteWav16(wav, ReadAllAudio(p.wav), kSpeechRate);
                }
                const PromptScore score = EvaluatePrompt(wav, transcript ? p.text : "", map);
                PromptScore& withText = aligned[static_cast<std::size_t>(&p - prompts.data())];
                if (transcript) withText = score;
                const int alone = !transcript && withText.aligned ? score.ClosuresNotIn(withText) : 0;
                tally.Add(p, score, dictionary.Closures(p.text), alone);
            }
            PrintPromptLine(resample, transcript, tally, n);
            if (resample) continue;
            if (transcript && (tally.used < 0.95 * n || std::abs(tally.Closures() - 1) > 0.10 ||
                               tally.reached < static_cast<int>(prompts.size())))
                met = false;
            if (!transcript && tally.Closures() < 0.80) met = false;
        }
    }
    return met;
}

void PrintArray(const RoundingFeatures& values) {
    std::printf("{");
    for (int i = 0; i < kRoundingFeatures; ++i) std::printf("%s%.5g", i == 0 ? "" : ", ", values[i]);
    std::printf("}");
}

// A logistic model as the model files initialise one: {{centre}, {scale}, {weights}, bias}.
void PrintModel(const VowelRoundingModel& m) {
    std::printf("{");
    PrintArray(m.centre);
    std::printf(",\n  ");
    PrintArray(m.scale);
    std::printf(",\n  ");
    PrintArray(m.weights);
    std::printf(", %.5g}", m.bias);
}

// The samples of festival's voices speaking sentences, a voice at a time
// in parallel (festival and recognition are single-threaded).
std::vector<RoundingSample> SpokenRoundingSamples(const std::vector<std::string>& sentences,
                                                  const std::filesystem::path& folder) {
    std::vector<std::future<std::vector<RoundingSample>>> voices;
    for (const std::string& voice : FestivalVoices())
        voices.push_back(std::async(std::launch::async, [&sentences, &folder, voice] {
            std::vector<RoundingSample> samples;
            for (const TruthUtterance& u : SpeakWithFestival(sentences, voice, (folder / voice).string()))
                for (const RoundingSample& s : RoundingSamples(u)) samples.push_back(s);
            return samples;
        }));
    std::vector<RoundingSample> all;
    for (auto& v : voices) std::ranges::move(v.get(), std::back_inserter(all));
    return all;
}

// How many of the samples of a vowel are rounded, and how many the model calls right.
void PrintTally(const char* what, const std::vector<RoundingSample>& samples, const std::string& vowel,
                const VowelRoundingModel& model) {
    int n = 0, rounded = 0, right = 0;
    for (const RoundingSample& s : samples) {
        if (s.heard != vowel) continue;
        ++n;
        rounded += s.rounded ? 1 : 0;
        right += (RoundingChance(model, s.features) > kRoundedAbove) == s.rounded ? 1 : 0;
    }
    std::printf("  %s %d (%d rounded, %d right)", what, n, rounded, right);
}

// The lip-rounding models fitted on both voices speaking the licence
// prose, checked on the development sentences.
void FitRounding(const std::filesystem::path& folder) {
    constexpr std::size_t kSentences = 1000;
    const std::vector<RoundingSample> samples =
        SpokenRoundingSamples(FittingSentences(DefaultLicenceFolder(), kSentences), folder / "prose");
    const std::vector<RoundingSample> development = SpokenRoundingSamples(DevelopmentSentences(), folder / "development");
    const RoundingModel model = FitRoundingModel(samples);
    for (const auto& [vowel, m] : model.vowels) {
        std::printf("//");
        PrintTally("fitted on", samples, vowel, m);
        PrintTally("development", development, vowel, m);
        std::printf("\n{\"%s\", ", vowel.c_str());
        PrintModel(m);
        std::printf("},\n");
    }
}

// The bilabial-onset model fitted on the development data, with what
// recognition hears at the onsets that are closures.
void FitOnsets(const std::filesystem::path& folder) {
    std::map<std::string, std::pair<int, int>> heard;  // closed, all
    std::vector<OnsetSample> samples;
    for (OnsetSample& s : DevelopmentOnsetSamples(folder.string(), true)) {
        heard[s.heard].first += s.closed ? 1 : 0;
        ++heard[s.heard].second;
        if (MayBeBilabial(s.heard)) samples.push_back(std::move(s));
    }
    std::printf("// onsets heard as (closures of all):");
    for (const auto& [phoneme, counts] : heard) std::printf(" %s %d/%d", phoneme.c_str(), counts.first, counts.second);
    const OnsetModel model = FitOnsetModel(samples);
    int right = 0, closed = 0;
    for (const OnsetSample& s : samples) {
        closed += s.closed ? 1 : 0;
        right += (RoundingChance(model, s.features) > 0.5) == s.closed ? 1 : 0;
    }
    std::printf("\n// %zu onsets heard as consonants a bilabial may be taken for, %d closed; %d classified right\n",
                samples.size(), closed, right);
    PrintModel(model);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    Arguments a;
    if (!ParseArguments(argc, argv, a)) return Usage();
    const auto& sentences = a.set == "evaluation" ? EvaluationSentences() : DevelopmentSentences();
    const std::filesystem::path folder =
        a.keep.empty() ? std::filesystem::temp_directory_path() / ("tavora-eval-lipsync-" + std::to_string(getpid()))
                       : std::filesystem::path(a.keep);
    bool met = true;
    try {
        if (a.fitRounding || a.fitOnsets) {
            if (a.fitRounding) FitRounding(folder);
            else FitOnsets(folder);
            if (a.keep.empty()) std::filesystem::remove_all(folder);
            return 0;
        }
        const VisemeMap map = BuiltinVisemeMap();
        std::printf("%s set: %zu sentences per voice, scored at 100 frames per second\n", a.set.c_str(), sentences.size());
        std::printf("%-22s %-21s %7s %7s %9s %6s %6s %6s %8s %9s\n", "voice", "mode", "coarse", "exact", "bilabial", "round",
                    "frames", "p/b/m", "speed", "false PP");
        if (a.only.empty() || a.only == "festival") met = EvaluateFestival(sentences, folder, map) && met;
        if (a.only.empty() || a.only == "espeak") met = EvaluateEspeak(sentences, folder / "espeak", map) && met;
        if (a.only.empty() || a.only == "prompts") met = EvaluatePrompts(a.set == "evaluation", folder / "prompts", map) && met;
    } catch (const ToolError& e) {
        std::fprintf(stderr, "tavora_eval_lipsync: %s\n", e.what());
        return 1;
    }
    if (a.keep.empty()) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    if (a.check && !met) {
        std::printf("a figure misses its target\n");
        return 1;
    }
    return 0;
}
