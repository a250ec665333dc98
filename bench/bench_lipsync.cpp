// Lip sync of a recording, on one core: festival speaks twelve sentences of
// the evaluation set in each of its voices, joined into one recording of
// about eighty seconds (two pieces of transcript); lip sync runs on it with the transcript (alignment)
// and without (phone recognition, and the signal alone). "x_realtime" is
// seconds of audio per second of processor time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "lipsync/audio_input.h"
#include "lipsync/eval_sentences.h"
#include "lipsync/festival_corpus.h"
#include "lipsync/lipsync.h"

namespace {

using namespace Tavora::Tool;

struct Recording {
    std::string wav, text;
    double seconds = 0;
};

const Recording& FestivalRecording() {
    static const Recording recording = [] {
        Recording r;
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("tavora-bench-lipsync-" + std::to_string(getpid()));
        const std::vector<std::string> sentences(EvaluationSentences().begin(), EvaluationSentences().begin() + 12);
        std::vector<float> all;
        for (const std::string& voice : FestivalVoices()) {
            for (const TruthUtterance& u : SpeakWithFestival(sentences, voice, (folder / voice).string())) {
                const std::vector<float> samples = ReadAllAudio(u.wav);
                all.insert(all.end(), samples.begin(), samples.end());
                r.text += u.text + " ";
            }
        }
        r.wav = (folder / "recording.wav").string();
        WriteWav16(r.wav, all, kSpeechRate);
        r.seconds = static_cast<double>(all.size()) / kSpeechRate;
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                            ("tavora-bench-lipsync-" + std::to_string(getpid())),
                                        error);
        });
        return r;
    }();
    return recording;
}

void Run(benchmark::State& state, bool transcript, bool recognize) {
    const Recording& r = FestivalRecording();
    LipsyncOptions options;
    if (transcript) options.text = r.text;
    options.recognize = recognize;
    double processor = 0;
    std::size_t phonemes = 0;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        const LipsyncResult result = Lipsync(r.wav, options);
        processor += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        phonemes = result.phonemes.size();
        benchmark::DoNotOptimize(result.phonemes.data());
    }
    state.counters["audio_s"] = r.seconds;
    state.counters["phonemes"] = static_cast<double>(phonemes);
    state.counters["x_realtime"] = r.seconds * static_cast<double>(state.iterations()) / processor;
}

void BM_LipsyncWithTranscript(benchmark::State& state) { Run(state, true, true); }
void BM_LipsyncWithoutTranscript(benchmark::State& state) { Run(state, false, true); }
void BM_LipsyncFromSignal(benchmark::State& state) { Run(state, false, false); }
BENCHMARK(BM_LipsyncWithTranscript)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_LipsyncWithoutTranscript)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_LipsyncFromSignal)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
