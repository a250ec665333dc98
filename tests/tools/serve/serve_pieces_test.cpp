// The pieces of the live server beside its connections: the listening
// address, the pacing of a spoken line and the frames of "say".
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "common/tool_error.h"
#include "serve/listen_address.h"
#include "serve/say_playback.h"
#include "serve/say_speech.h"
#include "speech/espeak_synth.h"
#include "visemes/coarticulation.h"

namespace Tavora::Tool {
namespace {

TEST(ListenAddressTest, ReadsAddressAndPort) {
    const ListenAddress v4 = ParseListenAddress("127.0.0.1:8080");
    EXPECT_EQ(v4.host, "127.0.0.1");
    EXPECT_EQ(v4.port, 8080);
    const ListenAddress v6 = ParseListenAddress("[::1]:0");
    EXPECT_EQ(v6.host, "::1");
    EXPECT_EQ(v6.port, 0);
    EXPECT_TRUE(IsLoopback("127.0.0.1"));
    EXPECT_TRUE(IsLoopback("::1"));
    EXPECT_FALSE(IsLoopback("0.0.0.0"));
    for (const char* bad : {"127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:-1", "127.0.0.1:80x",
                            "localhost:80", "::1:80", ":80", "127.0.0.1:999999"})
        EXPECT_THROW(ParseListenAddress(bad), ToolError) << bad;
}

TEST(ListenAddressTest, TheHostCheckPassesLoopbackNamesOnly) {
    for (const char* host : {"127.0.0.1:8080", "127.9.0.1", "localhost", "localhost:80", "[::1]:8080", "[::1]"})
        EXPECT_TRUE(LoopbackHost(host)) << host;
    // A NUL ends what the address reader sees: the rest must not vanish.
    const std::string hidden("127.0.0.1\0.example.com:80", 25);
    for (const std::string& host : {std::string("example.com:8080"), std::string("127.0.0.1.example.com"),
                                    std::string("localhost.example.com"), std::string("[::2]:80"), std::string("0.0.0.0:80"),
                                    std::string(""), std::string("[::1"), hidden})
        EXPECT_FALSE(LoopbackHost(host)) << host;
    EXPECT_FALSE(IsLoopback(std::string("::1\0x", 5)));
    EXPECT_THROW(ParseListenAddress(std::string("127.0.0.1\0x:80", 14)), ToolError);
}

// A second of sound at 1 kHz and a frame every 0.1 s.
SpokenText Tone() {
    SpokenText spoken;
    spoken.sampleRate = 1000;
    for (int i = 0; i < 1000; ++i) spoken.samples.push_back(static_cast<std::int16_t>(i));
    for (int f = 0; f <= 10; ++f) spoken.frames.push_back({f / 10.0, "{\"time\":" + std::to_string(f) + "}"});
    return spoken;
}

TEST(SayPlaybackTest, SendsSoundAndFramesNoFurtherThanTheLeadAhead) {
    SayPlayback playback(Tone(), 0.25);
    EXPECT_EQ(nlohmann::json::parse(playback.Header()),
              (nlohmann::json{{"type", "say"}, {"rate", 1000}, {"samples", 1000}}));
    std::size_t samples = 0, frames = 0;
    std::string sound;
    for (const double elapsed : {0.0, 0.0, 0.3, 0.5, 2.0}) {
        for (const SayPiece& piece : playback.Due(elapsed)) {
            if (piece.binary) {
                EXPECT_LE(piece.bytes.size(), 200u);  // a tenth of a second
                samples += piece.bytes.size() / 2;
                sound += piece.bytes;
            } else {
                EXPECT_EQ(piece.bytes.rfind("{\"say\":{\"time\":", 0), 0u) << piece.bytes;
                ++frames;
            }
        }
        // Sound in whole pieces, each once any of it is due.
        const double until = std::min(1.0, elapsed + 0.25);
        EXPECT_GE(samples, static_cast<std::size_t>(until * 1000 + 0.5)) << elapsed;
        EXPECT_LT(samples, static_cast<std::size_t>(until * 1000 + 0.5) + 100) << elapsed;
        EXPECT_EQ(frames, static_cast<std::size_t>(until * 10 + 1e-9) + 1) << elapsed;
    }
    EXPECT_TRUE(playback.Done());
    // Little-endian, in order.
    ASSERT_EQ(sound.size(), 2000u);
    for (int i : {0, 1, 255, 256, 999})
        EXPECT_EQ(static_cast<unsigned char>(sound[2 * i]) | (static_cast<unsigned char>(sound[2 * i + 1]) << 8), i);
}

TEST(SayFramesTest, EachSpanShowsItsVisemeAtItsCentre) {
    const std::string text = "Five boys chose a red shoe.";
    Speech speech = Synthesize(text, "en-us", kDefaultRate);
    const SpokenText spoken = SpeechFrames(speech, 100);
    StartAtClosures(speech);
    const std::vector<VisemeSpan> spans = TimeVisemes(speech.phonemes, BuiltinVisemeMap(), speech.Seconds());
    ASSERT_EQ(spoken.samples, speech.samples);
    ASSERT_GE(spoken.frames.size(), static_cast<std::size_t>(speech.Seconds() * 100));
    int checked = 0;
    for (const VisemeSpan& span : spans) {
        if (span.end - span.start < 0.06) continue;  // shorter ones share their centre with a neighbour's ramp
        const auto& frame = spoken.frames.at(static_cast<std::size_t>(span.Centre() * 100 + 0.5));
        const auto visemes = nlohmann::json::parse(frame.json)["visemes"];
        std::string top;
        double best = -1;
        for (const auto& [code, w] : visemes.items()) {
            EXPECT_GE(w.get<double>(), 0.0);
            EXPECT_LE(w.get<double>(), 1.0);
            if (w.get<double>() > best) best = w.get<double>(), top = code;
        }
        EXPECT_EQ(top, span.viseme) << "at " << span.Centre();
        ++checked;
    }
    EXPECT_GE(checked, 5);
}

// A p within speech is silent before its release: the lips are fully shut
// soon after that silence begins, not still closing until the release.
TEST(SayFramesTest, LipsShutDuringAClosure) {
    const Speech speech = Synthesize("Papa, are you happy?", "en-us", kDefaultRate);
    const SpokenText spoken = SpeechFrames(speech, 100);
    int checked = 0;
    for (std::size_t i = 1; i < speech.phonemes.size(); ++i) {
        if (speech.phonemes[i].phoneme != "p" || speech.phonemes[i - 1].phoneme.starts_with("_")) continue;
        // The run of zeros that ends where the library puts the p.
        const auto release = static_cast<std::size_t>(speech.phonemes[i].start * speech.sampleRate);
        std::size_t from = release;
        while (from > 0 && speech.samples[from - 1] == 0) --from;
        if (release - from < static_cast<std::size_t>(kMinClosure * speech.sampleRate)) continue;
        const double inside = static_cast<double>(from) / speech.sampleRate + 0.010;
        const auto& frame = spoken.frames.at(static_cast<std::size_t>(inside * 100 + 0.5));
        EXPECT_GT(nlohmann::json::parse(frame.json)["visemes"]["PP"].get<double>(), 0.95) << "at " << inside;
        ++checked;
    }
    EXPECT_GE(checked, 1);
}

// The frames of a line carry the live stream's gestures: a blink within
// its first seconds, a head that sways and nods as it speaks.
TEST(SayFramesTest, BlinkAndMoveTheHead) {
    const Speech speech = Synthesize("Thin things move when the big wave comes. Five boys chose a red shoe.", "en-us",
                                     kDefaultRate);
    const SpokenText spoken = SpeechFrames(speech, 30);
    double firstBlink = -1;
    std::array<double, 3> low{1, 1, 1}, high{-1, -1, -1};
    for (const TimedLine& f : spoken.frames) {
        const auto frame = nlohmann::json::parse(f.json);
        const double blink = frame.at("blink").get<double>();
        ASSERT_GE(blink, 0.0);
        ASSERT_LE(blink, 1.0);
        if (firstBlink < 0 && blink > 0.5) firstBlink = f.time;
        const auto& head = frame.at("head");
        for (std::size_t i = 0; i < 3; ++i) {
            const double v = head.at(std::array{"turn", "nod", "tilt"}[i]).get<double>();
            ASSERT_LE(std::abs(v), 1.0);
            low[i] = std::min(low[i], v);
            high[i] = std::max(high[i], v);
        }
    }
    EXPECT_GT(firstBlink, 0.0);
    EXPECT_LT(firstBlink, 3.0);
    EXPECT_GT(high[0] - low[0], 0.02) << "the head sways";
    EXPECT_GT(high[1], 0.03) << "the head nods";
    EXPECT_GE(low[1], 0.0);
}

}  // namespace
}  // namespace Tavora::Tool
