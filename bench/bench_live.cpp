// Live lip sync of a recording fed at real-time pace, as a microphone
// brings it: festival speaks six sentences of the evaluation set in each
// of its voices, joined into one recording of about forty seconds, fed in
// chunks of 10 ms each at the moment its last sample would have been
// captured. "latency" is, for every millisecond of audio, the time from
// its capture to the emission of the frame that shows it (the frame
// nearest to it at 30 fps), at the default lookahead; median, 95th
// percentile and worst. With streams:8, eight sessions run at once, each
// in a thread of its own, all fed the same way (run the benchmark under
// taskset to give them one core). LiveThroughput feeds the recording as
// fast as the session takes it: "x_realtime" is seconds of audio per
// second of processor time, beside the offline path's in bench_lipsync.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "lipsync/audio_input.h"
#include "lipsync/eval_sentences.h"
#include "lipsync/festival_corpus.h"
#include "live/live_session.h"

#include "latency_tally.h"

namespace {

using namespace Tavora::Tool;
using Tavora::Bench::LatencyTally;
using Clock = std::chrono::steady_clock;

const std::vector<std::int16_t>& Recording() {
    static const std::vector<std::int16_t> recording = [] {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("tavora-bench-live-" + std::to_string(getpid()));
        const std::vector<std::string> sentences(EvaluationSentences().begin(), EvaluationSentences().begin() + 6);
        std::vector<float> all;
        for (const std::string& voice : FestivalVoices())
            for (const TruthUtterance& u : SpeakWithFestival(sentences, voice, (folder / voice).string())) {
                const std::vector<float> samples = ReadAllAudio(u.wav);
                all.insert(all.end(), samples.begin(), samples.end());
            }
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        return ToPcm16(all.data(), all.size());
    }();
    return recording;
}

// One stream at real-time pace from start; appends the latency of every
// millisecond of audio, in seconds.
void FeedAtPace(const std::vector<std::int16_t>& audio, Clock::time_point start, std::vector<double>& latencies) {
    const LiveOptions options;
    LiveSession session(options);
    constexpr std::size_t kChunk = kSpeechRate / 100;
    auto record = [&](Clock::time_point now) {
        const double emitted = std::chrono::duration<double>(now - start).count();
        for (const LiveFrame& f : session.TakeFrames()) {
            const double from = std::max(0.0, f.time - 0.5 / options.fps), to = f.time + 0.5 / options.fps;
            for (double t = from; t < to; t += 0.001) latencies.push_back(emitted - t);
        }
    };
    for (std::size_t at = 0; at < audio.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, audio.size() - at);
        std::this_thread::sleep_until(start + std::chrono::microseconds((at + n) * 1000000 / kSpeechRate));
        session.Feed(audio.data() + at, n);
        record(Clock::now());
    }
    session.Finish();
    record(Clock::now());
}

void LiveLatency(benchmark::State& state) {
    const std::vector<std::int16_t>& audio = Recording();
    const auto streams = static_cast<std::size_t>(state.range(0));
    LatencyTally tally;
    for (auto _ : state) {
        std::vector<std::vector<double>> latencies(streams);
        std::vector<std::thread> threads;
        const Clock::time_point start = Clock::now() + std::chrono::milliseconds(20);
        for (std::size_t s = 0; s < streams; ++s)
            threads.emplace_back(FeedAtPace, std::cref(audio), start, std::ref(latencies[s]));
        for (std::thread& t : threads) t.join();
        for (const std::vector<double>& l : latencies) tally.Add(l);
    }
    tally.Report(state);
    state.counters["audio_s"] = static_cast<double>(audio.size()) / kSpeechRate;
}
BENCHMARK(LiveLatency)->ArgName("streams")->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void LiveThroughput(benchmark::State& state) {
    const std::vector<std::int16_t>& audio = Recording();
    double processor = 0;
    for (auto _ : state) {
        const std::clock_t begin = std::clock();
        LiveSession session(LiveOptions{});
        for (std::size_t at = 0; at < audio.size(); at += kSpeechRate / 100) {
            session.Feed(audio.data() + at, std::min<std::size_t>(kSpeechRate / 100, audio.size() - at));
            benchmark::DoNotOptimize(session.TakeFrames());
        }
        session.Finish();
        benchmark::DoNotOptimize(session.TakeFrames());
        processor += static_cast<double>(std::clock() - begin) / CLOCKS_PER_SEC;
    }
    state.counters["x_realtime"] = static_cast<double>(audio.size()) / kSpeechRate * static_cast<double>(state.iterations()) / processor;
}
BENCHMARK(LiveThroughput)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace
