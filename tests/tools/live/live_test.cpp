// Live lip sync: festival's speech fed as a stream gives frames that follow
// its phones, each out as soon as its lookahead has been fed; the command
// reads raw PCM and WAV streams cut anywhere into the same frames, and
// turns bad headers and cut samples into one-line errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "lipsync/audio_input.h"
#include "lipsync/eval_sentences.h"
#include "lipsync/festival_corpus.h"
#include "lipsync/lipsync_score.h"
#include "live/live_eval.h"
#include "live/live_stream.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

using Testing::RunTavora;

// festival's speech, made once for the suite: eight sentences of the
// evaluation set in each voice, one stream per voice (longer than one
// utterance of the recognizer), the phones' times moved to their place in
// it.
struct VoiceStream {
    std::vector<std::int16_t> samples;
    std::vector<TruthPhone> phones;
};

class LiveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                            ("tavora-live-test-" + std::to_string(getpid())));
        streams_ = new std::vector<VoiceStream>;
        const std::vector<std::string> sentences(EvaluationSentences().begin(), EvaluationSentences().begin() + 8);
        try {
            for (const std::string& voice : FestivalVoices()) {
                VoiceStream stream;
                for (const TruthUtterance& u : SpeakWithFestival(sentences, voice, (*folder_ / voice).string())) {
                    const double offset = static_cast<double>(stream.samples.size()) / kSpeechRate;
                    const std::vector<float> audio = ReadAllAudio(u.wav);
                    const std::vector<std::int16_t> pcm = ToPcm16(audio.data(), audio.size());
                    stream.samples.insert(stream.samples.end(), pcm.begin(), pcm.end());
                    for (TruthPhone p : u.phones) stream.phones.push_back({p.phone, p.start + offset, p.end + offset});
                }
                streams_->push_back(stream);
            }
        } catch (const std::exception& e) {
            festivalError_ = new std::string(e.what());
        }
    }
    static void TearDownTestSuite() {
        std::error_code error;
        std::filesystem::remove_all(*folder_, error);
        delete folder_;
        delete streams_;
        delete festivalError_;
    }
    void SetUp() override {
        if (festivalError_ != nullptr) GTEST_SKIP() << "no festival voices (script/test installs them): " << *festivalError_;
    }

    static std::filesystem::path* folder_;
    static std::vector<VoiceStream>* streams_;
    static std::string* festivalError_;
};

std::filesystem::path* LiveTest::folder_ = nullptr;
std::vector<VoiceStream>* LiveTest::streams_ = nullptr;
std::string* LiveTest::festivalError_ = nullptr;

// A WAV stream: the RIFF header, a list chunk to skip, the samples.
std::string WavBytes(const std::vector<std::int16_t>& samples, int rate, int channels) {
    auto le = [](std::string& out, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto data = static_cast<std::uint32_t>(2 * samples.size());
    std::string out = "RIFF";
    le(out, 36 + 12 + data, 4);
    out += "WAVEfmt ";
    le(out, 16, 4);
    le(out, 1, 2);
    le(out, static_cast<std::uint32_t>(channels), 2);
    le(out, static_cast<std::uint32_t>(rate), 4);
    le(out, static_cast<std::uint32_t>(rate * channels * 2), 4);
    le(out, static_cast<std::uint32_t>(channels * 2), 2);
    le(out, 16, 2);
    out += "LIST";
    le(out, 3, 4);
    out += "abc";
    out.push_back('\0');  // the pad byte of an odd chunk
    out += "data";
    le(out, data, 4);
    out.append(reinterpret_cast<const char*>(samples.data()), data);
    return out;
}

// Runs StreamLive on bytes written into a pipe in pieces of `piece` bytes.
std::string StreamThroughPipe(const std::string& bytes, std::size_t piece, const LiveOptions& options) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    std::thread writer([&] {
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            EXPECT_GT(write(fds[1], bytes.data() + at, std::min(piece, bytes.size() - at)), 0);
        }
        close(fds[1]);
    });
    std::FILE* out = std::tmpfile();
    StreamLive(fds[0], out, options);
    writer.join();
    close(fds[0]);
    std::string text(static_cast<std::size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
    std::fclose(out);
    return text;
}

TEST_F(LiveTest, FramesFollowTheSpeechAndComeOutWithinTheLookahead) {
    const LiveOptions options;
    for (const VoiceStream& stream : *streams_) {
        const LiveRun run = RunLive(stream.samples, options, kSpeechRate / 100);
        const double seconds = static_cast<double>(stream.samples.size()) / kSpeechRate;
        ASSERT_EQ(run.frames.size(), static_cast<std::size_t>(std::ceil(seconds * options.fps - 1e-9)));
        for (std::size_t k = 0; k < run.frames.size(); ++k) {
            EXPECT_NEAR(run.frames[k].time, static_cast<double>(k) / options.fps, 1e-9);
            // Out in the 10 ms block in which its lookahead was fed, or at
            // the end of the stream.
            if (run.frames[k].time + options.lookaheadSeconds <= seconds - 0.01) {
                EXPECT_GE(run.lags[k], options.lookaheadSeconds - 1e-9) << k;
                EXPECT_LT(run.lags[k], options.lookaheadSeconds + 0.01 + 1e-9) << k;
            }
        }
        const LipsyncScore score = ScoreVisemes(stream.phones, FrameVisemes(run.frames, options.fps));
        EXPECT_GE(score.Coarse(), 0.80);
        // The lids blink and the head moves.
        float blink = 0, nod = 0;
        for (const LiveFrame& f : run.frames) blink = std::max(blink, f.blink), nod = std::max(nod, f.head[1]);
        EXPECT_GT(blink, 0.5f);
        EXPECT_GT(nod, 0.01f);
    }
}

// No frame depends on audio fed after it came out: a stream whose speech
// gives way to silence after five seconds has the same frames up to there.
TEST_F(LiveTest, FramesDoNotDependOnLaterAudio) {
    const LiveOptions options;
    const std::vector<std::int16_t>& speech = streams_->front().samples;
    const std::size_t cut = 5 * kSpeechRate;
    std::vector<std::int16_t> silenced(speech.begin(), speech.begin() + cut);
    silenced.resize(speech.size(), 0);
    const LiveRun full = RunLive(speech, options, 441), quiet = RunLive(silenced, options, 160);
    ASSERT_EQ(full.frames.size(), quiet.frames.size());
    std::size_t same = 0;
    for (std::size_t k = 0; k < full.frames.size(); ++k) {
        if (full.frames[k].time + full.lags[k] > 5.0) break;
        EXPECT_EQ(LiveFrameJson(full.frames[k]), LiveFrameJson(quiet.frames[k])) << k;
        ++same;
    }
    EXPECT_GT(same, 140u);
    // Past the cut the silence shows.
    EXPECT_EQ(quiet.frames.back().visemes[0], 1.0f);
    EXPECT_NE(LiveFrameJson(full.frames[same + 10]), LiveFrameJson(quiet.frames[same + 10]));
}

TEST_F(LiveTest, RawAndWavStreamsCutAnywhereGiveTheSameFrames) {
    // Three seconds as stereo at 22050 Hz (each sample repeated to the
    // rate), so that the stream is mixed down and resampled.
    const std::vector<std::int16_t>& mono = streams_->front().samples;
    std::vector<std::int16_t> stereo;
    for (std::size_t i = 0; i < 3 * 22050; ++i) {
        const std::int16_t v = mono[i * kSpeechRate / 22050];
        stereo.push_back(v);
        stereo.push_back(static_cast<std::int16_t>(v / 2));
    }
    LiveOptions raw;
    raw.rate = 22050;
    raw.channels = 2;
    const std::string expected = StreamThroughPipe(WavBytes(stereo, 22050, 2), 4096, LiveOptions{});
    ASSERT_FALSE(expected.empty());
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1001}})
        EXPECT_EQ(StreamThroughPipe(WavBytes(stereo, 22050, 2), piece, LiveOptions{}), expected) << piece;
    const std::string rawBytes(reinterpret_cast<const char*>(stereo.data()), 2 * stereo.size());
    EXPECT_EQ(StreamThroughPipe(rawBytes, 333, raw), expected);
    // Every line is one frame: its time, the fifteen visemes in order, blink, head.
    std::istringstream lines(expected);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        const nlohmann::ordered_json frame = nlohmann::ordered_json::parse(line);
        EXPECT_NEAR(frame["time"].get<double>(), count / 30.0, 6e-4);
        ASSERT_EQ(frame["visemes"].size(), 15u);
        std::size_t i = 0;
        for (auto it = frame["visemes"].begin(); it != frame["visemes"].end(); ++it, ++i) {
            EXPECT_EQ(it.key(), LiveVisemeNames()[i]);
            EXPECT_GE(it.value().get<double>(), 0.0);
            EXPECT_LE(it.value().get<double>(), 1.0);
        }
        EXPECT_TRUE(frame["head"].contains("nod"));
        EXPECT_TRUE(frame.contains("blink"));
        ++count;
    }
    EXPECT_EQ(count, 3 * 30);
}

// The command with its standard input read from bytes.
Testing::ToolRun LiveCommand(const std::string& bytes, std::vector<std::string> args = {}) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    std::thread writer([&] {
        if (!bytes.empty()) {
            EXPECT_GT(write(fds[1], bytes.data(), bytes.size()), 0);
        }
        close(fds[1]);
    });
    const int saved = dup(STDIN_FILENO);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    args.insert(args.begin(), "live");
    const Testing::ToolRun run = RunTavora(args);
    dup2(saved, STDIN_FILENO);
    close(saved);
    writer.join();
    return run;
}

TEST(LiveCommand, BadStreamsAreOneLineErrors) {
    const std::string wav = WavBytes(std::vector<std::int16_t>(1600, 100), 16000, 1);
    auto patched = [&](std::size_t at, const std::string& bytes) { return wav.substr(0, at) + bytes + wav.substr(at + bytes.size()); };
    const struct {
        std::string bytes, message;
    } cases[] = {
        {patched(8, "AVI "), "standard input: byte 0: a RIFF stream that is not WAVE audio"},
        {patched(20, std::string("\x03\x00", 2)), "standard input: byte 20: WAV audio that is not PCM (format 3)"},
        {patched(34, std::string("\x08\x00", 2)), "byte 20: WAV audio of 8 bits a sample (16 expected)"},
        {patched(22, std::string("\x00\x00", 2)), "byte 20: WAV audio with 0 channels (1 to 16 expected)"},
        {patched(24, std::string("\xe8\x03\x00\x00", 4)), "byte 20: WAV audio at 1000 Hz (4000 to 192000 expected)"},
        {patched(32, std::string("\x04\x00", 2)), "byte 20: a \"fmt \" chunk whose sizes do not agree"},
        {patched(16, std::string("\x08\x00\x00\x00", 4)), "a \"fmt \" chunk of 8 bytes (16 to 1024 expected)"},
        {patched(12, "data"), "byte 12: the WAV audio comes before its \"fmt \" chunk"},
        {patched(36, std::string("LI\x01T", 4)), "byte 36: not a WAV chunk header"},
        {wav.substr(0, 30), "standard input: byte 20: the stream ends inside the WAV header"},
        {std::string(5, '\x01'), "standard input: byte 4: the stream ends inside a sample frame (1 bytes left)"},
    };
    for (const auto& c : cases) {
        const Testing::ToolRun run = LiveCommand(c.bytes);
        EXPECT_EQ(run.exitCode, 1) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // An empty stream has no frames; a stream of one sample has one.
    EXPECT_EQ(LiveCommand("").out, "");
    const Testing::ToolRun one = LiveCommand(std::string(2, '\0'));
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 1) << one.out;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--fps", "0"}, {"--fps", "nan"}, {"--lookahead", "-5"}, {"--lookahead", "nan"}, {"--rate", "100"}}) {
        const Testing::ToolRun run = LiveCommand("", args);
        EXPECT_EQ(run.exitCode, 1) << args[0];
        EXPECT_NE(run.err.find(args[0]), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace Tavora::Tool
