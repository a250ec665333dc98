// The speech pipeline before the engine: synthesis of about ten seconds of
// speech with its phoneme events, and building the sequence from them.
#include <benchmark/benchmark.h>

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

}  // namespace
