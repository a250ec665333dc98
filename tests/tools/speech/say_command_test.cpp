// tavora say end to end: the files it writes, their sync with the sound,
// and the inputs it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>
#include <vector>

#include <sndfile.h>

#include "common/file_bytes.h"
#include "common/text_check.h"
#include "render/image.h"
#include "tavora/tavora.h"
#include "speech/cue_support.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

using Testing::LongestCueCentre;
using Testing::RunTavora;
using Testing::ScratchFolder;
using Testing::StreamSeconds;
using Testing::ToolRun;

// Say passes no frame rate, so this has to match what the tool uses by default: it sets the
// tolerances and the frame numbers below.
constexpr double kFps = 30;

// Malformed JSON throws here, which fails the test that asked for the file.
nlohmann::json ReadJson(const std::string& path) {
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    return nlohmann::json::parse(bytes.begin(), bytes.end());
}

// Seconds of a WAV file.
double WavSeconds(const std::string& path) {
    // libsndfile wants the format field zero when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // Callers that need a real length must check it: -1 is no exception and no failure by itself.
    if (file == nullptr) return -1;
    sf_close(file);
    return static_cast<double>(info.frames) / info.samplerate;
}

// The runs of exact zeros of a WAV file that last minSeconds or longer,
// as [start, end) in seconds.
std::vector<std::pair<double, double>> Silences(const std::string& path, double minSeconds) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<short> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    std::vector<std::pair<double, double>> runs;
    for (std::size_t i = 0, from = 0; i <= samples.size(); ++i) {
        if (i < samples.size() && samples[i] == 0) continue;
        if (static_cast<double>(i - from) >= minSeconds * info.samplerate)
            runs.emplace_back(static_cast<double>(from) / info.samplerate, static_cast<double>(i) / info.samplerate);
        from = i + 1;
    }
    return runs;
}

// The cues are ordered and cover [0, length] without gaps; neither end is
// a silence too short to show.
void ExpectCuesCover(const nlohmann::json& cues, double length) {
    const auto& list = cues.at("mouthCues");
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list.front()["start"].get<double>(), 0.0);
    EXPECT_NEAR(list.back()["end"].get<double>(), length, 0.0011);
    for (const auto* end : {&list.front(), &list.back()})
        if ((*end)["value"] == "sil") {
            EXPECT_GE((*end)["end"].get<double>() - (*end)["start"].get<double>(), 0.045) << end->dump();
        }
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_LT(list[i]["start"].get<double>(), list[i]["end"].get<double>()) << i;
        if (i > 0) {
            EXPECT_EQ(list[i]["start"], list[i - 1]["end"]) << i;
        }
    }
}

// Dark pixels (the open mouth) in the lower middle of a demo-head frame.
int DarkMouthPixels(const Image& image) {
    // On a 160 by 160 frame this scans rows 56 to 111 and columns 40 to 119.
    int dark = 0;
    for (int y = image.height * 35 / 100; y < image.height * 70 / 100; ++y)
        for (int x = image.width * 25 / 100; x < image.width * 75 / 100; ++x) {
            const std::uint8_t* p = image.At(x, y);
            // The three colour channels together must stay under 150, an average below 50 of 255:
            // (50, 50, 49) counts, (50, 50, 50) does not.
            dark += p[0] + p[1] + p[2] < 150;
        }
    return dark;
}

class SayCommandTest : public ::testing::Test {
protected:
    // Runs the tool with small pictures. The text to speak is not added here: it has to come in
    // extra, along with any further options.
    ToolRun Say(const std::vector<std::string>& extra, const std::string& out) {
        std::vector<std::string> args{"say", "--size", "160", "--out", out};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTavora(args);
    }
    ScratchFolder scratch_;
};

TEST_F(SayCommandTest, EnglishSentenceWritesEveryFileInSyncWithTheSound) {
    const std::string out = scratch_ / "en";
    const ToolRun run = Say({"Papa, are you happy? Aah, a bob.", "--cues", scratch_ / "cues.tsv"}, out);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* name : {"speech.wav", "speech.sequence", "speech.cues.json", "speech.mp4", "speech.glb",
                             "contact-sheet.png", "frames/frame_0000.png", "demo-head.model", "demo.tree"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(out) / name)) << name;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
    for (const char* stage : {"synthesis", "sequence", "engine", "drawing"})
        EXPECT_NE(run.out.find(stage), std::string::npos) << stage;

    // The player page plays the rig with the sound (when the tool was built
    // with three.js).
    if (run.out.find("no player page") == std::string::npos) {
        const nlohmann::json player = ReadJson(out + "/player.json");
        EXPECT_NE(player.dump().find("speech.wav"), std::string::npos) << player.dump();
        EXPECT_NE(player.dump().find("speech.glb"), std::string::npos) << player.dump();
    }

    const double length = WavSeconds(out + "/speech.wav");
    ASSERT_GT(length, 1.0);
    const nlohmann::json cues = ReadJson(out + "/speech.cues.json");
    ExpectCuesCover(cues, length);
    const std::vector<unsigned char> tsv = ReadFileBytes(scratch_ / "cues.tsv");
    EXPECT_EQ(static_cast<std::size_t>(std::count(tsv.begin(), tsv.end(), '\n')), cues["mouthCues"].size());

    // The lips are shut while a p is silent: espeak-ng's event for a stop
    // is its release, and the closure before it, exact zeros within
    // speech (not in a pause), belongs wholly to the p's PP cue.
    int closures = 0;
    for (const auto& [from, to] : Silences(out + "/speech.wav", 0.020)) {
        const nlohmann::json* release = nullptr;
        bool inPause = false;
        for (const auto& c : cues["mouthCues"]) {
            const double a = c["start"], b = c["end"];
            if (a < to && b > from) inPause |= c["value"] == "sil";
            if (a <= to && to < b) release = &c;
        }
        if (inPause || release == nullptr || (*release)["value"] != "PP") continue;
        ++closures;
        EXPECT_LE((*release)["start"].get<double>(), from + 0.001) << "the closure at " << from << " s";
    }
    EXPECT_GE(closures, 2);  // the p of "Papa" and of "happy"

    // The sequence loads and binds to the library: only the eye curve is
    // left unbound.
    IMMTree* tree = IMMTree::Create();
    ISequencer* sequence = ISequencer::Create();
    ASSERT_TRUE(tree->LoadFile((out + "/demo.tree").c_str()));
    ASSERT_TRUE(sequence->LoadFile((out + "/speech.sequence").c_str()));
    EXPECT_EQ(sequence->GetLength(), static_cast<std::uint32_t>(std::floor(length * 1000)));
    sequence->SetTree(tree);
    std::vector<std::string> unbound;
    sequence->EnumUnboundCurves(
        [](ISequencer*, const char* name, int32_t, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(name);
            return 0;
        },
        &unbound);
    EXPECT_EQ(unbound, std::vector<std::string>{"EYE_TRACKING"});
    sequence->SetTree(nullptr);
    sequence->Release();
    tree->Release();

    // The video and its sound last as long as the speech, within a frame:
    // the frames run to the last one that starts before the sound ends.
    const double video = StreamSeconds(out + "/speech.mp4", "v:0");
    const double audio = StreamSeconds(out + "/speech.mp4", "a:0");
    if (video < 0 || audio < 0) GTEST_SKIP() << "no ffprobe";
    EXPECT_GT(video, length - 0.001);
    EXPECT_LT(video, length + 1 / kFps);
    EXPECT_NEAR(audio, length, 1 / kFps);
    std::printf("speech %.4f s, video stream %.4f s, audio stream %.4f s\n", length, video, audio);

    // The mouth is open at an "aa" and shut at a "PP".
    const double aa = LongestCueCentre(cues, "aa"), pp = LongestCueCentre(cues, "PP");
    ASSERT_GT(aa, 0);
    ASSERT_GT(pp, 0);
    auto frame = [&](double t) {
        char name[32];
        std::snprintf(name, sizeof name, "/frames/frame_%04d.png", static_cast<int>(std::lround(t * kFps)));
        return ReadPng(out + name);
    };
    const int open = DarkMouthPixels(frame(aa)), shut = DarkMouthPixels(frame(pp));
    EXPECT_GT(open, shut + 40) << "aa " << open << ", PP " << shut;
}

TEST_F(SayCommandTest, OtherLanguagesSpeakThroughPhonemeClasses) {
    const std::string out = scratch_ / "de";
    const ToolRun run = Say({"Guten Morgen, wie geht es Ihnen?", "--voice", "de", "--seed", "3"}, out);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* name : {"speech.wav", "speech.sequence", "speech.cues.json", "speech.mp4", "speech.glb",
                             "contact-sheet.png"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(out) / name)) << name;
    const nlohmann::json cues = ReadJson(out + "/speech.cues.json");
    ExpectCuesCover(cues, WavSeconds(out + "/speech.wav"));
    // "Morgen" closes the lips, "geht" shows a mid vowel.
    std::set<std::string> values;
    // A set, so a viseme that occurs several times still counts once below.
    for (const auto& c : cues["mouthCues"]) values.insert(c["value"].get<std::string>());
    for (const char* v : {"PP", "E", "kk", "oh"}) EXPECT_EQ(values.count(v), 1u) << v;
}

TEST_F(SayCommandTest, ListsVoices) {
    const ToolRun run = RunTavora({"say", "--list-voices"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("en-us"), std::string::npos);
    EXPECT_NE(run.out.find("de"), std::string::npos);
}

TEST_F(SayCommandTest, BadInputFailsOnOneLineAndLeavesNothingHalfWritten) {
    const std::string blocker = scratch_ / "a-file";
    WriteFileBytes(blocker, {'x'});
    const std::string notJson = scratch_ / "broken.json";
    WriteFileBytes(notJson, {'{', '"', 'v'});
    const std::string lacking = scratch_ / "lacking.json";
    const std::string lackingText = R"({"visemes": {"PP": "NoSuchExpression"}})";
    WriteFileBytes(lacking, std::vector<unsigned char>(lackingText.begin(), lackingText.end()));
    const std::string badUtf8 = scratch_ / "latin1.txt", longText = scratch_ / "long.txt";
    WriteFileBytes(badUtf8, {'c', 'a', 'f', 0xE9, '!'});
    const std::string tooLong(kDefaultMaxChars + 1, 'a');
    WriteFileBytes(longText, std::vector<unsigned char>(tooLong.begin(), tooLong.end()));
    const std::string fifo = scratch_ / "pipe.txt";  // nobody writes it: it reads as empty
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string out = scratch_ / "out/say";
    struct Case {
        std::vector<std::string> args;
        std::string names;  // what the message must name
    };
    const Case cases[] = {
        {{"say", "   ", "--out", out}, "empty"},
        {{"say", "--text-file", badUtf8, "--out", out}, "latin1.txt: not UTF-8 at byte offset 3"},
        {{"say", "bell\x07", "--out", out}, "the text: a control character (U+0007) at byte offset 4"},
        {{"say", "\xed\xa0\x80", "--out", out}, "the text: not UTF-8 at byte offset 0"},  // a surrogate
        {{"say", "--text-file", longText, "--out", out}, "long.txt: longer than 20000 characters"},
        {{"say", "--text-file", "/dev/zero", "--out", out}, "zero byte"},
        {{"say", "ab", "--max-chars", "1", "--out", out}, "longer than 1 characters"},
        {{"say", "--text-file", fifo, "--out", out}, "pipe.txt: the text is empty"},
        {{"say", "--text-file", scratch_ / "missing.txt", "--out", out}, "missing.txt"},
        {{"say", "Hello", "--voice", "xx-nowhere", "--out", out}, "xx-nowhere"},
        {{"say", "Hello", "--voice", "../../etc/passwd", "--out", out}, "../../etc/passwd"},
        {{"say", "Hello", "--rate", "500", "--out", out}, "--rate 500"},
        {{"say", "Hello", "--rate", "10", "--out", out}, "--rate 10"},
        {{"say", "Hello", "--out", blocker + "/sub"}, "a-file/sub"},
        {{"say", "Hello", "--visemes", notJson, "--out", out}, "broken.json"},
        {{"say", "Hello", "--visemes", lacking, "--out", out}, "NoSuchExpression"},
        {{"say", "Hello", "--model", scratch_ / "nope.model", "--tree", scratch_ / "nope.tree", "--out", out},
         "nope.model"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTavora(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.names;
        EXPECT_NE(run.err.find(c.names), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Not even the folders the run made for its files.
        EXPECT_FALSE(std::filesystem::exists(scratch_ / "out")) << c.names;
    }
}

}  // namespace
}  // namespace Tavora::Tool
