// The live server end to end on 127.0.0.1, with its real work (a
// LiveSession per stream, espeak-ng for "say"). LiveServeLatency: clients
// stream a recording (espeak-ng's speech at 16 kHz, about 30 s) at real-time pace in
// chunks of 10 ms, each sent at the moment its last sample would have been
// captured; "latency" is, for every frame, the time from the capture of
// the sample at the frame's time to the frame's arrival at the client,
// over all streams (median, 95th percentile, worst) and the worst
// stream's median. LiveServeSay: from sending "say" to the first sound and
// to the first frame that opens the mouth, as they reach the client.
// Pin it (taskset) to measure on one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "serve/live_server.h"
#include "serve/live_work.h"
#include "lipsync/audio_input.h"
#include "speech/espeak_synth.h"

#include "latency_tally.h"

namespace {

using namespace Tavora::Tool;
using Tavora::Bench::LatencyTally;
using Tavora::Bench::Quantile;
using Clock = std::chrono::steady_clock;
namespace net = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

// At 16 kHz, as the page sends it.
const std::vector<std::int16_t>& Recording() {
    static const std::vector<std::int16_t> recording = [] {
        const Speech speech = Synthesize(
        "The birch canoe slid on the smooth planks. Glue the sheet to the dark blue background. "
        "It is easy to tell the depth of a well. These days a chicken leg is a rare dish. "
        "Rice is often served in round bowls. The juice of lemons makes fine punch. "
        "The box was thrown beside the parked truck. The hogs were fed chopped corn and garbage. "
        "Four hours of steady work faced us. A large size in stockings is hard to sell.",
        "en-us", kDefaultRate);
        std::vector<float> samples(speech.samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = speech.samples[i] / 32768.0f;
        const std::vector<float> resampled = ToSpeechRate(samples, speech.sampleRate);
        return ToPcm16(resampled.data(), resampled.size());
    }();
    return recording;
}

struct Server {
    LiveServer server{"127.0.0.1", 0, std::filesystem::temp_directory_path().string(), LiveWork(LiveOptions{}, "en-us"),
                      [] {
                          ServeLimits limits;
                          limits.maxMessageBytes = 1 << 20;
                          return limits;
                      }()};
    std::thread thread{[this] { server.Run(4); }};
    ~Server() {
        server.Stop();
        thread.join();
    }
};

struct Client {
    net::io_context io;
    websocket::stream<tcp::socket> ws{io};
    explicit Client(unsigned short port) {
        ws.next_layer().connect({net::ip::make_address("127.0.0.1"), port});
        ws.next_layer().set_option(tcp::no_delay(true));  // as browsers have their WebSockets
        ws.handshake("127.0.0.1", "/live");
    }
};

// One stream at real-time pace; a reader thread takes the frames as they
// come. Appends each frame's latency, in seconds.
void StreamAtPace(unsigned short port, Clock::time_point start, std::vector<double>& latencies) {
    const std::vector<std::int16_t>& audio = Recording();
    Client client(port);
    client.ws.write(net::buffer(nlohmann::json{{"type", "listen"}, {"rate", kSpeechRate}}.dump()));
    std::thread reader([&] {
        boost::beast::flat_buffer buffer;
        boost::beast::error_code error;
        for (;;) {
            buffer.clear();
            client.ws.read(buffer, error);
            if (error) return;
            const auto message = nlohmann::json::parse(boost::beast::buffers_to_string(buffer.data()));
            if (message.value("type", "") == "stopped") return;
            const double arrived = std::chrono::duration<double>(Clock::now() - start).count();
            if (message.contains("time")) latencies.push_back(arrived - message["time"].get<double>());
        }
    });
    constexpr std::size_t kChunk = kSpeechRate / 100;
    client.ws.binary(true);
    for (std::size_t at = 0; at < audio.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, audio.size() - at);
        std::this_thread::sleep_until(start + std::chrono::microseconds((at + n) * 1000000 / kSpeechRate));
        client.ws.write(net::buffer(audio.data() + at, n * 2));
    }
    client.ws.text(true);
    client.ws.write(net::buffer(std::string(R"({"type":"stop"})")));
    reader.join();
}

void LiveServeLatency(benchmark::State& state) {
    Recording();
    Server server;
    const auto streams = static_cast<std::size_t>(state.range(0));
    LatencyTally tally;
    for (auto _ : state) {
        std::vector<std::vector<double>> latencies(streams);
        std::vector<std::thread> threads;
        const Clock::time_point start = Clock::now() + std::chrono::milliseconds(200);
        for (std::size_t s = 0; s < streams; ++s)
            threads.emplace_back(StreamAtPace, server.server.Port(), start, std::ref(latencies[s]));
        for (std::thread& t : threads) t.join();
        for (const std::vector<double>& l : latencies) tally.Add(l);
    }
    tally.Report(state);
    state.counters["frames"] = static_cast<double>(tally.all.size());
}
BENCHMARK(LiveServeLatency)->ArgName("clients")->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Whether a frame's heaviest viseme is not silence.
bool MouthOpen(const nlohmann::json& frame) {
    const auto& visemes = frame["visemes"];
    const auto top = std::max_element(visemes.begin(), visemes.end(),
                                       [](const auto& a, const auto& b) { return a.template get<double>() < b.template get<double>(); });
    return top != visemes.end() && top.key() != "sil";
}

void LiveServeSay(benchmark::State& state) {
    Server server;
    Client client(server.server.Port());
    std::vector<double> sound, lips;
    for (auto _ : state) {
        const Clock::time_point sent = Clock::now();
        client.ws.text(true);
        client.ws.write(net::buffer(std::string(R"({"type":"say","text":"Hello, how are you today?"})")));
        boost::beast::flat_buffer buffer;
        bool heard = false, moved = false;
        for (;;) {
            buffer.clear();
            client.ws.read(buffer);
            const double since = std::chrono::duration<double>(Clock::now() - sent).count();
            if (client.ws.got_binary()) {
                if (!heard) sound.push_back(since);
                heard = true;
                continue;
            }
            const auto message = nlohmann::json::parse(boost::beast::buffers_to_string(buffer.data()));
            if (message.contains("say") && !moved && MouthOpen(message["say"])) {
                moved = true;
                lips.push_back(since);
            }
            if (message.value("type", "") == "said") break;
        }
    }
    state.counters["first_sound_ms"] = 1000 * Quantile(sound, 0.5);
    state.counters["first_open_frame_ms"] = 1000 * Quantile(lips, 0.5);
    state.counters["first_open_frame_p95_ms"] = 1000 * Quantile(lips, 0.95);
}
BENCHMARK(LiveServeSay)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
