// Lip sync from recordings: alignment and recognition measured against
// festival's phone times, audio of every layout, recordings without
// speech, a transcript that does not fit, and the command end to end.
#include <gtest/gtest.h>
#include <samplerate.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <filesystem>
#include <random>

#include "common/external_program.h"
#include "lipsync/audio_input.h"
#include "lipsync/eval_sentences.h"
#include "lipsync/festival_corpus.h"
#include "lipsync/forced_aligner.h"
#include "lipsync/lipsync_eval.h"
#include "tavora/tavora.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

using Testing::RunTavora;
using Testing::ScratchFolder;
using Testing::ToolRun;

// festival's utterances, made once for the whole suite: three sentences of
// the development set in each voice.
class LipsyncTest : public ::testing::Test {
protected:
    // Runs once, before the first test. An exception from festival is kept as text instead of
    // failing the suite; SetUp then skips each test with it, even if earlier voices had already
    // been spoken.
    static void SetUpTestSuite() {
        // The process id in the name keeps two runs at the same time out of each other's files.
        folder_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                            ("tavora-lipsync-test-" + std::to_string(getpid())));
        utterances_ = new std::vector<TruthUtterance>;
        // A copy of the first three, so the set must hold at least that many.
        // LongRecordingsAlignPieceByPiece speaks the whole set itself.
        const std::vector<std::string> sentences(DevelopmentSentences().begin(), DevelopmentSentences().begin() + 3);
        try {
            for (const std::string& voice : FestivalVoices()) {
                const auto spoken = SpeakWithFestival(sentences, voice, (*folder_ / voice).string());
                utterances_->insert(utterances_->end(), spoken.begin(), spoken.end());
            }
        } catch (const std::exception& e) {
            festivalError_ = new std::string(e.what());
        }
    }
    // With an error_code remove_all reports trouble instead of throwing, so a folder that cannot
    // be removed fails nothing. festivalError_ is still null after a good start, and deleting null
    // does nothing.
    static void TearDownTestSuite() {
        std::error_code error;
        std::filesystem::remove_all(*folder_, error);
        delete folder_;
        delete utterances_;
        delete festivalError_;
    }
    // A skip in SetUp keeps the test's body from running. That is why the tests may call
    // utterances_->front() without asking whether there is one.
    void SetUp() override {
        if (festivalError_ != nullptr) GTEST_SKIP() << "no festival voices (script/test installs them): " << *festivalError_;
    }

    // Writes samples (mono, 16 kHz) as a file of another layout.
    std::string Rewrite(const std::vector<float>& samples, int rate, int channels, int format, const std::string& name) {
        // Multiplied before dividing, so the integer division loses less than one sample; the 64
        // extra leave room for the converter's rounding. One second, 16000 samples, becomes 44100
        // + 64 places at 44.1 kHz.
        std::vector<float> converted(samples.size() * static_cast<std::size_t>(rate) / kSpeechRate + 64);
        SRC_DATA data{};
        data.data_in = samples.data();
        data.input_frames = static_cast<long>(samples.size());
        data.data_out = converted.data();
        data.output_frames = static_cast<long>(converted.size());
        // Output rate over input rate: 0.5 for 8 kHz, 2.75625 for 44.1 kHz.
        data.src_ratio = static_cast<double>(rate) / kSpeechRate;
        EXPECT_EQ(src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 1), 0);
        // Cut to what the converter really made; the unused places would otherwise be written as
        // silence at the end.
        converted.resize(static_cast<std::size_t>(data.output_frames_gen));
        std::vector<float> out;
        // Interleaves the channels, each one after the first at 0.8 of its level, so a stereo
        // file's sides differ: a sample of 0.5 becomes 0.5, 0.4.
        for (float v : converted)
            for (int c = 0; c < channels; ++c) out.push_back(v * (c == 0 ? 1.0f : 0.8f));
        const std::string path = scratch_ / name;
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        // A function that returns a value cannot use ASSERT_NE, so the failure is recorded here
        // and the null handle is kept from the write by the return below.
        EXPECT_NE(file, nullptr) << path;
        if (file == nullptr) return path;
        // The count is in frames, one sample for each channel, not in floats: 200 stereo floats
        // are 100 frames.
        sf_writef_float(file, out.data(), static_cast<sf_count_t>(out.size() / static_cast<std::size_t>(channels)));
        sf_close(file);
        return path;
    }

    // Static, because gtest builds a new fixture object for every test while the speech is made
    // once. The tests only read it; a test that changed an utterance would change it for those
    // after it.
    static std::filesystem::path* folder_;
    static std::vector<TruthUtterance>* utterances_;
    // Null means that festival spoke everything; SetUp decides by this alone.
    static std::string* festivalError_;
    // Not static, unlike folder_: each test has its own, so what one test writes here is not
    // shared through the fixture.
    ScratchFolder scratch_;
};

std::filesystem::path* LipsyncTest::folder_ = nullptr;
std::vector<TruthUtterance>* LipsyncTest::utterances_ = nullptr;
std::string* LipsyncTest::festivalError_ = nullptr;

// Scores are added up over a voice's utterances before they meet the limits: one weak sentence may
// be made up for by the others, but a weak voice cannot hide behind a better one.
TEST_F(LipsyncTest, AlignmentAndRecognitionReachTheirTargetsOnFestivalSpeech) {
    const VisemeMap map = BuiltinVisemeMap();
    for (const std::string& voice : FestivalVoices()) {
        LipsyncScore aligned, recognized;
        for (const TruthUtterance& u : *utterances_) {
            if (u.voice != voice) continue;
            const UtteranceResult a = EvaluateUtterance(u, EvalMode::WithTranscript, map);
            // Checked besides the score, since an utterance that fell back to recognition would
            // still bring a score and could slip through in the sum.
            EXPECT_EQ(a.method, LipsyncMethod::Aligned) << u.wav;
            aligned.Add(a.score);
            recognized.Add(EvaluateUtterance(u, EvalMode::WithoutTranscript, map).score);
        }
        EXPECT_GE(aligned.Coarse(), 0.85) << voice;
        EXPECT_GE(aligned.Bilabial(), 0.90) << voice;
        EXPECT_GE(recognized.Coarse(), 0.65) << voice;
    }
}

// Only the path changes in each copy of the utterance; text and phone times stay, so every layout
// is scored against the same truth as the original file.
TEST_F(LipsyncTest, EveryAudioLayoutGivesTheSameLipSync) {
    const TruthUtterance& u = utterances_->front();
    const std::vector<float> samples = ReadAllAudio(u.wav);
    // 8-bit sound without dither is harsh enough in its quiet parts that
    // the alignment may distrust itself and recognize instead.
    struct Layout {
        int rate, channels, format;
        const char* name;
        // False drops the demand for Aligned and asks only for a coarse score of 0.65, the limit
        // that recognition alone has to reach in the test above.
        bool aligns;
    } layouts[] = {
        {8000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "stereo-8k.wav", true},
        {44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "8bit-44k.wav", false},
        {22050, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, "24bit.wav", true},
        {48000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, "float-48k.wav", true},
        {16000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_32, "32bit-stereo.wav", true},
        {16000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "mono.flac", true},
    };
    const VisemeMap map = BuiltinVisemeMap();
    // 8 kHz loses the fricatives' upper band: a little below the original.
    const double original = EvaluateUtterance(u, EvalMode::WithTranscript, map).score.Coarse();
    for (const Layout& layout : layouts) {
        TruthUtterance copy = u;
        copy.wav = Rewrite(samples, layout.rate, layout.channels, layout.format, layout.name);
        AudioInput input(copy.wav);
        // The channels of the file itself, so a stereo layout must report 2 here even though the
        // speech came from mono samples.
        EXPECT_EQ(input.Channels(), layout.channels) << layout.name;
        const UtteranceResult r = EvaluateUtterance(copy, EvalMode::WithTranscript, map);
        // Catches a rate misread: 8 kHz sound taken for 16 kHz would last half as long.
        EXPECT_NEAR(r.seconds, u.Seconds(), 0.05) << layout.name;
        if (layout.aligns) {
            EXPECT_EQ(r.method, LipsyncMethod::Aligned) << layout.name;
            // Measured against this utterance's own score, not a fixed one: with an original of
            // 0.92, a layout passes from 0.84 up.
            EXPECT_GE(r.score.Coarse(), original - 0.08) << layout.name;
        } else {
            EXPECT_GE(r.score.Coarse(), 0.65) << layout.name;
        }
    }
    // Formats libsndfile lacks come through ffmpeg.
    const std::string m4a = scratch_ / "speech.m4a";
    // Any failure of ffmpeg, not just its absence, ends the test as skipped. This comes last so
    // that the layouts above have been checked by then.
    if (RunProgram({"ffmpeg", "-v", "quiet", "-y", "-i", u.wav, "-c:a", "aac", m4a}) != RunResult::Ok)
        GTEST_SKIP() << "no ffmpeg";
    AudioInput input(m4a);
    EXPECT_TRUE(input.ThroughFfmpeg());
    TruthUtterance copy = u;
    copy.wav = m4a;
    EXPECT_GE(EvaluateUtterance(copy, EvalMode::WithTranscript, map).score.Coarse(), original - 0.08);
}

// Each sound is tried without and with a transcript: words given for a recording that has none
// must not be laid over the silence or the noise.
TEST_F(LipsyncTest, SilenceAndNoiseGiveARestingMouth) {
    std::vector<float> silence(3 * kSpeechRate, 0.0f), noise(3 * kSpeechRate);
    // A fixed seed, so the noise does not change from run to run.
    std::mt19937 random(7);
    std::normal_distribution<float> gauss(0.0f, 0.1f);
    // At a deviation of 0.1 the limits are ten deviations away and hardly ever reached; they keep
    // each sample within full scale for the 16-bit file.
    for (float& v : noise) v = std::clamp(gauss(random), -1.0f, 1.0f);
    for (const auto& [name, samples] : {std::pair{"silence.wav", silence}, std::pair{"noise.wav", noise}}) {
        const std::string path = scratch_ / name;
        WriteWav16(path, samples, kSpeechRate);
        for (const std::string& text : {std::string(), std::string("Hello there, how are you?")}) {
            LipsyncOptions options;
            options.text = text;
            const LipsyncResult r = Lipsync(path, options);
            EXPECT_EQ(r.method, LipsyncMethod::NoSpeech) << name << " " << text;
            EXPECT_TRUE(r.phonemes.empty()) << name;
            // A result without phonemes still carries the recording's length, here 3 * 16000
            // samples, or 3 s.
            EXPECT_NEAR(r.seconds, 3.0, 0.01) << name;
        }
    }
}

// The fallback hangs on the language given with the transcript, not on the sound, which is the
// same in all cases: a misfit in en-us goes to phone recognition, one in German or French to
// FromSignal.
TEST_F(LipsyncTest, ATranscriptThatDoesNotFitFallsBackAndSaysSo) {
    const TruthUtterance& u = utterances_->front();
    struct Case {
        const char *text, *lang;
        LipsyncMethod fallback;
    } cases[] = {
        {"Der schnelle braune Fuchs springt heute über den faulen Hund.", "de", LipsyncMethod::FromSignal},
        {"Le petit chat dort sur le canapé rouge du salon.", "fr", LipsyncMethod::FromSignal},
        {"Seventeen yellow umbrellas were sold yesterday.", "en-us", LipsyncMethod::Recognized},
    };
    for (const Case& c : cases) {
        LipsyncOptions options;
        options.text = c.text;
        options.voice = c.lang;
        const LipsyncResult r = Lipsync(u.wav, options);
        EXPECT_EQ(r.method, c.fallback) << c.text;
        // ASSERT, since notes[0] is read next and an empty list would be read past its end.
        ASSERT_EQ(r.notes.size(), 1u) << c.text;
        EXPECT_NE(r.notes[0].find("does not fit"), std::string::npos) << r.notes[0];
        EXPECT_FALSE(r.phonemes.empty()) << c.text;
    }
}

TEST_F(LipsyncTest, OnlyWhereTheTranscriptDoesNotFitIsRecognized) {
    // Three sentences of one voice in a row; the transcript has another
    // sentence in place of the middle one.
    std::vector<float> all;
    // Where each sentence begins, with the end of the last added after the loop: sentences of 3, 2
    // and 4 s give 0, 3, 5, 9. The middle one is then starts[1] to starts[2].
    std::vector<double> starts;
    std::vector<const TruthUtterance*> three;
    // Points into utterances_, which stays as it is during the test, so the pointers hold.
    for (const TruthUtterance& u : *utterances_)
        if (u.voice == utterances_->front().voice && three.size() < 3) three.push_back(&u);
    ASSERT_EQ(three.size(), 3u);
    for (const TruthUtterance* u : three) {
        // Taken before the samples are appended, when the length so far is this sentence's start.
        starts.push_back(static_cast<double>(all.size()) / kSpeechRate);
        const std::vector<float> samples = ReadAllAudio(u->wav);
        all.insert(all.end(), samples.begin(), samples.end());
    }
    starts.push_back(static_cast<double>(all.size()) / kSpeechRate);
    const std::string wav = scratch_ / "three.wav";
    WriteWav16(wav, all, kSpeechRate);
    LipsyncOptions options;
    options.text = three[0]->text + " Seventeen yellow umbrellas were sold at the market yesterday. " + three[2]->text;
    const LipsyncResult r = Lipsync(wav, options);
    // The result as a whole counts as Aligned even with recognized stretches in it; only the spans
    // tell them apart.
    ASSERT_EQ(r.method, LipsyncMethod::Aligned);
    ASSERT_FALSE(r.spans.empty());
    EXPECT_DOUBLE_EQ(r.spans.front().start, 0);
    EXPECT_DOUBLE_EQ(r.spans.back().end, r.seconds);
    // Recognized time: most of the middle sentence, little of the others.
    double middle = 0, outside = 0;
    for (const LipsyncSpan& s : r.spans) {
        if (s.method != LipsyncMethod::Recognized) continue;
        // The part of the span within the middle sentence. With the middle at 3 to 5 s, a span
        // from 2.5 to 5.5 s has 2 s inside and 1 s outside; one from 6 to 7 s would give -1, which
        // the outer max turns into 0.
        const double inside = std::max(0.0, std::min(s.end, starts[2]) - std::max(s.start, starts[1]));
        middle += inside;
        outside += s.end - s.start - inside;
    }
    // With starts of 0, 3, 5, 9 this asks for at least 1.2 of the middle's 2 s, and allows at most
    // 1.05 s of the other sentences' 7 s.
    EXPECT_GE(middle, 0.6 * (starts[2] - starts[1]));
    EXPECT_LE(outside, 0.15 * (starts[3] - starts[2] + starts[1]));
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_NE(r.notes[0].find("phone recognition there"), std::string::npos) << r.notes[0];
}

TEST_F(LipsyncTest, WithoutTheAcousticModelATranscriptIsAlignedByTimeWarping) {
    const TruthUtterance& u = utterances_->front();
    LipsyncOptions options;
    options.text = u.text;
    // A folder that was never made. Here the lack costs only a note, while the command, given such
    // a folder and no transcript, refuses it with exit code 1.
    options.acousticModel = scratch_ / "nowhere";
    const LipsyncResult r = Lipsync(u.wav, options);
    EXPECT_EQ(r.method, LipsyncMethod::Aligned);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_NE(r.notes[0].find("time warping"), std::string::npos) << r.notes[0];
    EXPECT_FALSE(r.phonemes.empty());
}

TEST_F(LipsyncTest, LongRecordingsAlignPieceByPiece) {
    // Every development sentence in each voice in one recording of two
    // minutes: its transcript splits into pieces, each aligned in its
    // window, and the pace changes with the voice.
    std::vector<float> all;
    TruthUtterance joined;
    std::vector<TruthUtterance> spoken;
    for (const std::string& voice : FestivalVoices()) {
        const auto some = SpeakWithFestival(DevelopmentSentences(), voice, (scratch_.path() / voice).string());
        spoken.insert(spoken.end(), some.begin(), some.end());
    }
    for (const TruthUtterance& u : spoken) {
        const double offset = static_cast<double>(all.size()) / kSpeechRate;
        const std::vector<float> samples = ReadAllAudio(u.wav);
        all.insert(all.end(), samples.begin(), samples.end());
        for (TruthPhone p : u.phones) {
            // The phone is a copy, so the utterance keeps its own times. In an utterance that
            // begins at 12 s, a phone from 0.5 to 0.6 s moves to 12.5 to 12.6 s; no end goes past
            // that of the utterance's last phone.
            p.start += offset;
            p.end = std::min(p.end, u.phones.back().end) + offset;
            joined.phones.push_back(p);
        }
        // The space keeps the last word of one sentence apart from the first of the next.
        joined.text += u.text + " ";
    }
    joined.wav = scratch_ / "long.wav";
    WriteWav16(joined.wav, all, kSpeechRate);
    // Without this a larger piece size could leave the transcript whole, and the test would pass
    // without any pieces having been joined.
    ASSERT_GE(SplitTranscript(joined.text, kModelPieceChars).size(), 3u);
    const UtteranceResult r = EvaluateUtterance(joined, EvalMode::WithTranscript, BuiltinVisemeMap());
    EXPECT_EQ(r.method, LipsyncMethod::Aligned);
    EXPECT_GE(r.score.Coarse(), 0.85);
    EXPECT_GE(r.score.Bilabial(), 0.90);
}

TEST_F(LipsyncTest, TheCommandWritesASequenceThatTheEnginePlays) {
    const TruthUtterance& u = utterances_->front();
    const std::string sequence = scratch_ / "speech.sequence", cues = scratch_ / "cues.json", out = scratch_ / "render";
    // 44.1 kHz stereo: the video keeps that sound.
    const std::string stereo = Rewrite(ReadAllAudio(u.wav), 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "stereo.wav");
    const ToolRun run = RunTavora({"lipsync", stereo, "--text", u.text, "--out", sequence, "--cues", cues, "--render",
                                   out, "--fps", "10", "--size", "64"});
    // ASSERT, because everything below reads files that this run has to leave behind.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("aligned to the transcript"), std::string::npos) << run.out;
    for (const char* name : {"speech.wav", "speech.mp4", "speech.glb", "contact-sheet.png", "frames/frame_0000.png"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(out) / name)) << name;
    AudioInput sound(out + "/speech.wav");
    EXPECT_EQ(sound.FileRate(), 44100);
    EXPECT_EQ(sound.Channels(), 2);
    // And so does the video's (when ffprobe is there to tell).
    if (FILE* probe = popen(("ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels -of "
                             "csv=p=0 '" + out + "/speech.mp4' 2>/dev/null").c_str(), "r")) {
        char line[128] = {};
        // The shell starts even where ffprobe is missing, so the pipe opens all the same; no line
        // to read is what tells, and the check is then left out.
        const bool read = std::fgets(line, sizeof line, probe) != nullptr;
        pclose(probe);
        if (read) {
            EXPECT_EQ(std::string(line), "44100,2\n");
        }
    }
    // The cues JSON says how each stretch was made, from 0 to the end.
    std::ifstream cueFile(cues);
    const nlohmann::json cueJson = nlohmann::json::parse(cueFile);
    EXPECT_FALSE(cueJson.at("mouthCues").empty());
    const nlohmann::json& methods = cueJson.at("methods");
    ASSERT_FALSE(methods.empty());
    EXPECT_DOUBLE_EQ(methods.front().at("start").get<double>(), 0.0);
    EXPECT_NEAR(methods.back().at("end").get<double>(), u.Seconds(), 0.05);
    for (const nlohmann::json& m : methods)
        EXPECT_TRUE(m.at("method") == "aligned" || m.at("method") == "recognized") << m.dump();

    IMMTree* tree = IMMTree::Create();
    ISequencer* sequencer = ISequencer::Create();
    ASSERT_TRUE(tree->LoadFile((out + "/demo.tree").c_str()));
    ASSERT_TRUE(sequencer->LoadFile(sequence.c_str()));
    // The engine's length is in milliseconds, the utterance's in seconds.
    EXPECT_NEAR(sequencer->GetLength(), u.Seconds() * 1000, 15);
    sequencer->SetTree(tree);
    std::vector<std::string> unbound;
    // The lambda captures nothing, so that it can be passed as a plain function; the list reaches
    // it through the user pointer.
    sequencer->EnumUnboundCurves(
        [](ISequencer*, const char* name, int32_t, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(name);
            return 0;
        },
        &unbound);
    // Compared as a whole list: a viseme curve that finds nothing in the demo tree adds its name
    // and fails this.
    EXPECT_EQ(unbound, std::vector<std::string>{"EYE_TRACKING"});
    // The sequencer lets go of the tree before either is released.
    sequencer->SetTree(nullptr);
    sequencer->Release();
    tree->Release();
    const auto frames = std::distance(std::filesystem::directory_iterator(out + "/frames"), {});
    // At the 10 frames per second asked for above, 3.2 s of speech make 32 frames; 31 to 33 pass.
    EXPECT_NEAR(static_cast<double>(frames), u.Seconds() * 10, 1.5);

    // The text clip holds the transcript, and is left out without one.
    for (const bool transcript : {true, false}) {
        // Both rounds write to the sequence of the first run, so each also shows that an existing
        // file is replaced: the second must lose the text track that the first has.
        std::vector<std::string> args{"lipsync", u.wav, "--out", sequence};
        if (transcript) args.insert(args.end(), {"--text", u.text});
        ASSERT_EQ(RunTavora(args).exitCode, 0);
        ISequencer* s = ISequencer::Create();
        ASSERT_TRUE(s->LoadFile(sequence.c_str()));
        EXPECT_EQ(s->FindTrack("Text") != nullptr, transcript);
        EXPECT_NE(s->FindTrack("Visemes"), nullptr);
        s->Release();
    }
}

// Each refusal has to give exit code 1, name its reason on stderr and leave no output behind.
TEST_F(LipsyncTest, BadInputIsRefusedWithExitCodeOne) {
    const TruthUtterance& u = utterances_->front();
    const std::string text = scratch_ / "not-audio.wav", ok = scratch_ / "out.sequence";
    WriteWav16(scratch_ / "probe.wav", {0.0f}, kSpeechRate);
    { std::FILE* f = std::fopen(text.c_str(), "w"); std::fputs("this is text, not sound\n", f); std::fclose(f); }
    { std::FILE* f = std::fopen((text + ".latin1").c_str(), "w"); std::fputs("caf\xe9", f); std::fclose(f); }
    // The render folder lies two levels down, so a parent created before the refusal would show up
    // in the last check.
    const std::string lacking = scratch_ / "lacking.json", render = scratch_ / "render/speech";
    { std::FILE* f = std::fopen(lacking.c_str(), "w"); std::fputs(R"({"visemes": {"PP": "NoSuch"}})", f); std::fclose(f); }
    // The messages are parts of what stderr must hold. Offset 3 in the Latin-1 case is the byte
    // E9, which follows the three plain letters "caf".
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"lipsync", text, "--out", ok}, "not audio"},
        {{"lipsync", scratch_ / "missing.wav", "--out", ok}, "no such audio file"},
        {{"lipsync", "/dev/zero", "--out", ok}, "/dev/zero: not a regular file"},
        {{"lipsync", scratch_.path().string(), "--out", ok}, "is a folder, not an audio file"},
        {{"lipsync", u.wav, "--out", scratch_ / "no-folder/out.sequence"}, "folder does not exist"},
        {{"lipsync", u.wav, "--out", scratch_.path().string()}, "is a folder"},
        {{"lipsync", u.wav, "--acoustic-model", scratch_ / "nowhere", "--out", ok}, "nowhere: acoustic model missing"},
        {{"lipsync", u.wav, "--acoustic-model", scratch_.path().string(), "--out", ok}, "the folder has no en-us/mdef"},
        {{"lipsync", u.wav, "--text", "hello", "--text-file", text, "--out", ok}, "not both"},
        {{"lipsync", u.wav, "--text", "  ", "--out", ok}, "empty"},
        {{"lipsync", u.wav, "--text-file", text + ".latin1", "--out", ok}, "not UTF-8 at byte offset 3"},
        {{"lipsync", u.wav, "--text", "hello", "--lang", "xx-nonsense", "--out", ok}, "no such voice"},
        {{"lipsync", u.wav}, "--out"},
        {{"lipsync", u.wav, "--visemes", lacking, "--render", render},
         "\"NoSuch\", which the demo head's library does not have"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTavora(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args[1] << " " << c.args[2];
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The cases share this path, so a file left by one of them would fail those after it too;
        // the first failure is the one to look at.
        EXPECT_FALSE(std::filesystem::exists(ok)) << c.message;
        EXPECT_FALSE(std::filesystem::exists(scratch_ / "render")) << c.message;  // nor the folders made for it
    }
}

}  // namespace
}  // namespace Tavora::Tool
