// Lip sync of voices other than festival's: espeak-ng's own (what `tavora
// say` writes), at its rate and at telephone rate, short and long, and the
// human telephone prompts of asterisk-core-sounds-en-wav when installed.
#include <gtest/gtest.h>

#include <filesystem>

#include "lipsync/audio_input.h"
#include "lipsync/lipsync.h"
#include "lipsync/lipsync_eval.h"
#include "lipsync/lipsync_score.h"
#include "lipsync/phone_recognizer.h"
#include "lipsync/spoken_prompts.h"
#include "speech/espeak_synth.h"
#include "tool_test_support.h"
#include "visemes/coarticulation.h"

namespace Tavora::Tool {
namespace {

using Testing::ScratchFolder;

// The end of the last cue that is not rest.
double MouthEnd(const std::vector<VisemeStart>& cues, double seconds) {
    double end = 0;
    for (std::size_t i = 0; i < cues.size(); ++i)
        if (cues[i].viseme != "sil") end = i + 1 < cues.size() ? cues[i + 1].start : seconds;
    return end;
}

double MouthEnd(const std::vector<VisemeSpan>& spans) {
    double end = 0;
    for (const VisemeSpan& s : spans)
        if (s.viseme != "sil") end = s.end;
    return end;
}

TEST(LipsyncVoices, EspeakSpeechIsAlignedToItsTextToTheEnd) {
    ScratchFolder scratch;
    const VisemeMap map = BuiltinVisemeMap();
    const std::string sentence =
        "Peter bought a big blue balloon by the bay, and the old man rode home through the snow. ";
    std::string paragraph;
    for (int i = 0; i < 7; ++i) paragraph += sentence;  // about 40 s: more than one piece of transcript
    struct Case {
        std::string text;
        int rate, fileRate;
        double minCoarse;  // espeak-ng's output varies a little from call to call: 0.03 or so below what was seen
    } cases[] = {
        {"From a remote location, you can dial six hundred to test the echo.", kDefaultRate, 0, 0.80},
        {"From a remote location, you can dial six hundred to test the echo.", 230, 8000, 0.65},
        {paragraph, kDefaultRate, 0, 0.80},
        {paragraph, 230, 16000, 0.70},
    };
    for (const Case& c : cases) {
        Speech speech = Synthesize(c.text, "en-us", c.rate);
        std::vector<float> samples(speech.samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = speech.samples[i] / 32768.0f;
        const int rate = c.fileRate == 0 ? speech.sampleRate : c.fileRate;
        if (rate != speech.sampleRate) samples = Resample(samples, speech.sampleRate, rate);
        const std::string wav = scratch / ("espeak-" + std::to_string(c.rate) + "-" + std::to_string(rate) + ".wav");
        WriteWav16(wav, samples, rate);
        LipsyncOptions options;
        options.text = c.text;
        const LipsyncResult r = Lipsync(wav, options);
        const std::string label = std::to_string(c.text.size()) + " chars at " + std::to_string(c.rate) + " wpm, " +
                                  std::to_string(rate) + " Hz";
        ASSERT_EQ(r.method, LipsyncMethod::Aligned) << label;
        double recognized = 0;
        for (const LipsyncSpan& s : r.spans)
            if (s.method != LipsyncMethod::Aligned) recognized += s.end - s.start;
        EXPECT_LT(recognized, 0.2 * r.seconds) << label;
        const std::vector<VisemeStart> cues = ResultVisemes(r, map);
        // Against espeak-ng's own phonemes, stops from their closure on.
        StartAtClosures(speech);
        const std::vector<VisemeSpan> truth = TimeVisemes(speech.phonemes, map, speech.Seconds());
        // Seen: 0.84 to 0.89 at espeak-ng's rate, 0.68 to 0.75 resampled
        // (recognition alone: about 0.55).
        EXPECT_GE(ScoreVisemeSpans(truth, cues).Coarse(), c.minCoarse) << label;
        EXPECT_NEAR(MouthEnd(cues, r.seconds), MouthEnd(truth), 0.25) << label;
    }
}

// espeak-ng's voice at telephone rate: with nothing above 4 kHz its s
// fits the acoustic model worse than the sounds beside it, and the
// decoder squeezed it to 30 ms, the vowel before it running on over the
// hiss (0.83 coarse on this sentence). Its frames given back, the
// sentence scores 0.90; another sentence's transcript is still refused.
TEST(LipsyncVoices, EspeakSpeechAtTelephoneRateKeepsItsFricatives) {
    ScratchFolder scratch;
    const VisemeMap map = BuiltinVisemeMap();
    const std::string text = "The big map of Boston was pinned beside my bed.";
    Speech speech = Synthesize(text, "en-us", kDefaultRate);
    std::vector<float> samples(speech.samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = speech.samples[i] / 32768.0f;
    const std::string wav = scratch / "boston.wav";
    WriteWav16(wav, Resample(samples, speech.sampleRate, 8000), 8000);
    LipsyncOptions options;
    options.text = text;
    const LipsyncResult r = Lipsync(wav, options);
    ASSERT_EQ(r.method, LipsyncMethod::Aligned);
    EXPECT_EQ(r.spans.size(), 1u) << (r.notes.empty() ? "" : r.notes[0]);
    StartAtClosures(speech);
    const std::vector<VisemeSpan> truth = TimeVisemes(speech.phonemes, map, speech.Seconds());
    EXPECT_GE(ScoreVisemeSpans(truth, ResultVisemes(r, map)).Coarse(), 0.86);
    options.text = "Fresh bread and butter make a simple breakfast.";
    EXPECT_EQ(Lipsync(wav, options).method, LipsyncMethod::Recognized);
}

// The telephone prompts, when the package is there (script/test installs it).
TEST(LipsyncVoices, TelephonePromptsAlignAtTheirOwnRate) {
    std::vector<SpokenPrompt> prompts;
    try {
        prompts = LoadPrompts(DefaultPromptFolder(), DefaultPromptTranscripts());
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    const auto find = [&](const std::string& name) -> const SpokenPrompt* {
        for (const SpokenPrompt& p : prompts)
            if (p.name == name) return &p;
        return nullptr;
    };
    const VisemeMap map = BuiltinVisemeMap();
    const Pronunciations dictionary(DefaultAcousticModelFolder() + "/cmudict-en-us.dict");
    // The long one lost its last seconds; conf-kicked lost its closures
    // when its transcript was thrown away.
    for (const char* name : {"demo-instruct", "conf-kicked", "demo-congrats"}) {
        const SpokenPrompt* p = find(name);
        ASSERT_NE(p, nullptr) << name;
        const PromptScore s = EvaluatePrompt(p->wav, p->text, map);
        EXPECT_TRUE(s.aligned) << name;
        EXPECT_GE(s.fitted, 0.8) << name;
        EXPECT_TRUE(s.ReachesEnd()) << name << ": cues end at " << s.cuesEnd << " s, voice at " << s.voicedEnd << " s";
        const int expected = dictionary.Closures(p->text);
        if (expected < 0) continue;  // numbers written as digits: not in the dictionary
        EXPECT_NEAR(s.closures, expected, std::max(1.0, 0.15 * expected)) << name;
    }
}

}  // namespace
}  // namespace Tavora::Tool
