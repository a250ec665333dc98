// The speech pipeline before the engine: synthesis of about ten seconds of
// speech with its phoneme events, and building the sequence from them.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "speech/say_compose.h"
#include "speech/say_pipeline.h"
#include "visemes/speech_sequence.h"

namespace {

using namespace Tavora::Tool;

// About ten seconds at espeak-ng's default rate.
constexpr const char* kTenSeconds =
    "Good morning, and welcome to the studio. Today we will look at how a face moves when it speaks: "
    "the lips close for every b, p and m, the jaw opens on the wide vowels, and the eyes keep their target.";

void BM_SynthesisAndSequence(benchmark::State& state) {
    const VisemeMap map = BuiltinVisemeMap();
    double seconds = 0;
    for (auto _ : state) {
        SpeechPlan plan = PlanSpeech(kTenSeconds, "en-us", kDefaultRate, map, 0);
        std::vector<unsigned char> bytes = Tavora::Authoring::EncodeSequence(plan.sequence);
        benchmark::DoNotOptimize(bytes.data());
        seconds = plan.speech.Seconds();
    }
    state.counters["speech_s"] = seconds;
}
BENCHMARK(BM_SynthesisAndSequence)->Unit(benchmark::kMillisecond);

void BM_SequenceFromPhonemes(benchmark::State& state) {
    const VisemeMap map = BuiltinVisemeMap();
    const Speech speech = Synthesize(kTenSeconds, "en-us", kDefaultRate);
    for (auto _ : state) {
        const std::vector<VisemeSpan> spans = TimeVisemes(speech.phonemes, map, speech.Seconds());
        std::vector<unsigned char> bytes = Tavora::Authoring::EncodeSequence(BuildSpeechSequence(kTenSeconds, spans, map, 0));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["speech_s"] = speech.Seconds();
}
BENCHMARK(BM_SequenceFromPhonemes)->Unit(benchmark::kMillisecond);

// The text repeated to n characters, spoken once per length.
const std::pair<std::string, Speech>& LongSpeech(std::size_t n) {
    static std::map<std::size_t, std::pair<std::string, Speech>> spoken;
    auto found = spoken.find(n);
    if (found == spoken.end()) {
        std::string text;
        while (text.size() < n) text += std::string(kTenSeconds) + " ";
        text.resize(n);
        Speech speech = Synthesize(text, "en-us", kDefaultRate);
        found = spoken.emplace(n, std::make_pair(text, std::move(speech))).first;
    }
    return found->second;
}

// What say does between the synthesis and the engine, over texts of
// 2,000 to 60,000 characters: timing the visemes, building the sequence
// and encoding it. Its time should grow with the text, not with its square.
void BM_SayTimingByLength(benchmark::State& state) {
    const VisemeMap map = BuiltinVisemeMap();
    const auto& [text, spoken] = LongSpeech(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        Speech speech = spoken;
        state.ResumeTiming();
        const SpeechTiming timing = TimeSpeech(text, speech, map, 0);
        std::vector<unsigned char> bytes = Tavora::Authoring::EncodeSequence(timing.sequence);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["speech_s"] = spoken.Seconds();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SayTimingByLength)->Arg(2000)->Arg(6000)->Arg(20000)->Arg(60000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
