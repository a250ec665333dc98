// The synthesizer's phonemes: their positions in the audio, their visemes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "speech/espeak_synth.h"
#include "visemes/coarticulation.h"
#include "visemes/peak_offsets.h"

namespace Tavora::Tool {
namespace {

// Root mean square of the samples between two times in seconds, neither of them negative. The
// times are cut down to whole sample indices. An empty or reversed window gives 0, and samples
// past the end of the audio add nothing but still count in the divisor, so they read as silence.
double Rms(const Speech& s, double from, double to) {
    const auto a = static_cast<std::size_t>(from * s.sampleRate), b = static_cast<std::size_t>(to * s.sampleRate);
    double sum = 0;
    // Squared as double, so a loud sample cannot overflow its own type.
    for (std::size_t i = a; i < b && i < s.samples.size(); ++i) sum += double(s.samples[i]) * s.samples[i];
    return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0.0;
}

TEST(EspeakSynthTest, EveryEnglishPhonemeHasAnEntryOfItsOwn) {
    const char* text =
        "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs! "
        "How vexingly quick daft zebras jump; the five boxing wizards jump quickly. "
        "Thin things, this and that, judge the measure of pleasure: usually, a million onions in June. "
        "Buttons, bottles, little kittens, hurry, worry, carry, sorry, ought, thought, near, square, cure, "
        "choir, fire, power, boy, noise, cow, go, say, high, sing, singer, finger, hat, heart, hot, hut, "
        "bird, word, father, bother, about, sofa, happy, city, poor, pure, tour, year, yes, wet, vet.";
    const VisemeMap map = BuiltinVisemeMap();
    for (const char* voice : {"en-us", "en", "en-gb-scotland", "en-029"}) {
        const Speech speech = Synthesize(text, voice, kDefaultRate);
        // Without this floor a synthesis that returned few phonemes would pass the loop below with
        // little checked.
        ASSERT_GT(speech.phonemes.size(), 300u) << voice;
        // Names that open with a parenthesis are skipped: they need no entry in the map.
        for (const TimedPhoneme& p : speech.phonemes)
            if (p.phoneme[0] != '(') {
                EXPECT_TRUE(map.HasEntry(p.phoneme)) << voice << ": " << p.phoneme;
            }
    }
}

TEST(EspeakSynthTest, PhonemesTileTheAudioAndPausesAreQuiet) {
    const Speech speech = Synthesize("Hello. ... World", "en-us", kDefaultRate);
    ASSERT_EQ(speech.sampleRate, 22050);
    ASSERT_FALSE(speech.phonemes.empty());
    // Each end has to be the next start; with the last end at the length of the audio, no stretch
    // from the first phoneme on is unclaimed.
    for (std::size_t i = 0; i + 1 < speech.phonemes.size(); ++i)
        EXPECT_DOUBLE_EQ(speech.phonemes[i].end, speech.phonemes[i + 1].start);
    EXPECT_DOUBLE_EQ(speech.phonemes.back().end, speech.Seconds());
    EXPECT_TRUE(speech.phonemes[0].wordStart);

    const std::vector<VisemeSpan> spans = TimeVisemes(speech.phonemes, BuiltinVisemeMap(), speech.Seconds());
    // A silence between the words, long and quiet; the vowels are loud.
    const VisemeSpan* pause = nullptr;
    // The first and last spans are left out, so the silence found lies between sounds. If there
    // are several, the last one wins.
    for (std::size_t i = 1; i + 1 < spans.size(); ++i)
        if (spans[i].viseme == "sil") pause = &spans[i];
    ASSERT_NE(pause, nullptr);
    EXPECT_GT(pause->end - pause->start, 0.2);
    // Trimmed by 30 ms at both ends so that the fading and starting sounds beside the pause do not
    // count. A 0.2 s pause leaves 0.14 s to measure.
    const double quiet = Rms(speech, pause->start + 0.03, pause->end - 0.03);
    for (const VisemeSpan& s : spans)
        if (s.viseme == "oh" || s.viseme == "RR") {
            // The added 1 keeps the bar above zero when the pause is pure digital silence: a quiet
            // of 0 asks for more than 20, a quiet of 4 for more than 100.
            EXPECT_GT(Rms(speech, s.start, s.end), 20 * (quiet + 1)) << s.viseme << " at " << s.start;
        }
}

// Streamed, the sound goes to the sink block by block and nothing of it is
// kept; the phonemes tile it as Synthesize's do, and their stress and the
// closures' silences, found as the sound passed, are what EstimateStress
// and StartAtClosures find in the whole sound.
// (The library varies its sound a little from one synthesis to the next,
// so the two calls are not compared sample by sample.)
TEST(EspeakSynthTest, StreamedSynthesisGivesTheSoundAndTheSamePhonemes) {
    std::string paragraph;
    for (int i = 0; i < 6; ++i)
        paragraph += "Tomorrow we celebrate a wonderful anniversary, and the quick brown fox jumps over the lazy "
                     "dog again. Pack my box with five dozen liquor jugs! ";
    int closures = 0;
    for (const std::string& text : {std::string("Hello. ... World"), paragraph}) {
        std::vector<std::int16_t> streamed;
        std::size_t blocks = 0, lastDone = 0, calls = 0, total = 0;
        bool ordered = true;
        const Speech speech = SynthesizeInto(
            text, "en-us", kDefaultRate,
            [&](const std::int16_t* samples, std::size_t count) {
                streamed.insert(streamed.end(), samples, samples + count);
                ++blocks;
            },
            [&](std::size_t done, std::size_t all) {
                ordered &= done >= lastDone && done <= all;
                lastDone = done;
                total = all;
                ++calls;
            });
        EXPECT_TRUE(speech.samples.empty());
        EXPECT_EQ(speech.SampleCount(), streamed.size());
        EXPECT_EQ(speech.sampleRate, 22050);
        EXPECT_GT(blocks, 1u);
        const Speech kept = Synthesize(text, "en-us", kDefaultRate);
        EXPECT_NEAR(speech.Seconds(), kept.Seconds(), 0.05 * kept.Seconds());
        ASSERT_EQ(speech.phonemes.size(), kept.phonemes.size());
        for (std::size_t i = 0; i < kept.phonemes.size(); ++i) {
            EXPECT_EQ(speech.phonemes[i].phoneme, kept.phonemes[i].phoneme) << i;
            EXPECT_EQ(speech.phonemes[i].wordStart, kept.phonemes[i].wordStart) << i;
        }
        for (std::size_t i = 0; i + 1 < speech.phonemes.size(); ++i)
            EXPECT_DOUBLE_EQ(speech.phonemes[i].end, speech.phonemes[i + 1].start);
        EXPECT_DOUBLE_EQ(speech.phonemes.back().end, speech.Seconds());
        PhonemeTrack again = speech.phonemes;
        EstimateStress(again, streamed, speech.sampleRate);
        int stressed = 0;
        for (std::size_t i = 0; i < again.size(); ++i) {
            EXPECT_EQ(speech.phonemes[i].stress, again[i].stress) << i << " " << again[i].phoneme;
            stressed += again[i].stress > 0;
        }
        EXPECT_GT(stressed, 0);
        // The closures' silences are found as the sound passes: the stops
        // move as they do in the whole sound.
        Speech whole = speech, passed = speech;
        whole.samples = streamed;
        const int moved = StartAtClosures(passed);
        EXPECT_EQ(moved, StartAtClosures(whole));
        for (std::size_t i = 0; i < whole.phonemes.size(); ++i) {
            EXPECT_EQ(passed.phonemes[i].start, whole.phonemes[i].start) << i << " " << whole.phonemes[i].phoneme;
            EXPECT_EQ(passed.phonemes[i].end, whole.phonemes[i].end) << i;
        }
        closures += moved;
        // Progress moves forward through the text's characters to the end.
        EXPECT_TRUE(ordered);
        EXPECT_GT(calls, 1u);
        EXPECT_EQ(total, text.size());
        EXPECT_EQ(lastDone, total);
    }
    EXPECT_GT(closures, 20);  // six times "quick", "jumps", "Pack", "box" ...
    // What the sink throws ends the synthesis and comes out.
    EXPECT_THROW(SynthesizeInto(paragraph, "en-us", kDefaultRate,
                                [](const std::int16_t*, std::size_t) { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
    // The library is left ready for the next text.
    EXPECT_FALSE(Synthesize("Again.", "en-us", kDefaultRate).samples.empty());
}

TEST(EspeakSynthTest, EveryBilabialGivesAClosure) {
    const Speech speech = Synthesize("Bob, bring me my map, maybe a pub by the beam.", "en-us", kDefaultRate);
    const std::vector<VisemeSpan> spans = TimeVisemes(speech.phonemes, BuiltinVisemeMap(), speech.Seconds());
    int bilabials = 0;
    for (const TimedPhoneme& p : speech.phonemes) {
        if (p.phoneme != "p" && p.phoneme != "b" && p.phoneme != "m") continue;
        ++bilabials;
        // The middle is tested and not the edges, because the timing of visemes may move the
        // borders of a span away from those of its phoneme.
        const double centre = 0.5 * (p.start + p.end);
        bool closed = false;
        for (const VisemeSpan& s : spans) closed |= s.viseme == "PP" && s.start <= centre && centre <= s.end;
        EXPECT_TRUE(closed) << p.phoneme << " at " << centre;
    }
    // The sentence has 14 such sounds by its spelling. The floor leaves room for two to be spoken
    // otherwise, and keeps the loop from passing with none.
    EXPECT_GE(bilabials, 12);
}

// A stop's closure (exact zeros before its event) moves to the stop; not
// after a pause, not for a short gap, and never past the phoneme before.
TEST(EspeakSynthTest, StopsStartAtTheirClosure) {
    struct Case {
        const char* before;
        double silenceStart, beforeStart, expectedStart;
    } cases[] = {
        {"a", 0.060, 0.0, 0.060},   // 40 ms of closure
        {"a", 0.090, 0.0, 0.100},   // 10 ms: a gap, no closure
        {"_", 0.000, 0.0, 0.100},   // after a pause
        {"a", 0.040, 0.05, 0.050},  // silence from before the phoneme before
    };
    for (const Case& c : cases) {
        Speech speech;
        speech.sampleRate = 1000;
        speech.samples.assign(200, 500);
        for (std::size_t i = static_cast<std::size_t>(c.silenceStart * 1000); i < 100; ++i) speech.samples[i] = 0;
        speech.phonemes = {{c.before, c.beforeStart, 0.1}, {"p", 0.1, 0.2}};
        if (c.beforeStart > 0) speech.phonemes.insert(speech.phonemes.begin(), {"s", 0.0, c.beforeStart});
        StartAtClosures(speech);
        const TimedPhoneme& stop = speech.phonemes.back();
        EXPECT_NEAR(stop.start, c.expectedStart, 1e-9) << c.before << " " << c.silenceStart;
        EXPECT_DOUBLE_EQ(speech.phonemes[speech.phonemes.size() - 2].end, stop.start);
    }
    // espeak-ng's own voice: the closure of each p and t within speech
    // lies before its event, and then within its phoneme.
    Speech speech = Synthesize("The cat kept a top hat.", "en-us", kDefaultRate);
    const Speech events = speech;
    EXPECT_GE(StartAtClosures(speech), 4);
    for (std::size_t i = 0; i < speech.phonemes.size(); ++i) {
        const TimedPhoneme& p = speech.phonemes[i];
        if (p.phoneme != "p" && p.phoneme != "t" && p.phoneme != "k") continue;
        if (events.phonemes[i - 1].phoneme[0] == '_') continue;
        EXPECT_LT(p.start, events.phonemes[i].start - kMinClosure) << p.phoneme << " at " << events.phonemes[i].start;
        EXPECT_EQ(Rms(speech, p.start, p.start + 0.015), 0.0) << p.phoneme;
    }
}

TEST(EspeakSynthTest, StressFallsOnTheProminentVowels) {
    const Speech speech = Synthesize("Tomorrow we celebrate a wonderful anniversary.", "en-us", kDefaultRate);
    int primary = 0, words = 0;
    for (const TimedPhoneme& p : speech.phonemes) {
        // Each comparison adds 0 or 1. A stress of 2 is the primary one.
        primary += p.stress == 2;
        words += p.wordStart;
    }
    EXPECT_EQ(words, 6);
    EXPECT_GE(primary, 3);
    EXPECT_LE(primary, words);
}

TEST(EspeakSynthTest, VisemesOfRealSpeechPeakWithinAFrameOfTheirCentres) {
    const char* text = "Please pass me the blue book, then tell Martha why the fox jumped over it.";
    for (const char* voice : {"en-us", "fr"}) {
        const Speech speech = Synthesize(text, voice, kDefaultRate);
        const std::vector<VisemeSpan> spans = TimeVisemes(speech.phonemes, BuiltinVisemeMap(), speech.Seconds());
        const Authoring::SequenceDesc desc = BuildSpeechSequence(text, spans, BuiltinVisemeMap(), 0);
        const std::vector<double> offsets = Testing::PeakOffsets(spans, desc, 30);
        ASSERT_GT(offsets.size(), 30u) << voice;
        double worst = 0, sum = 0;
        for (double d : offsets) {
            worst = std::max(worst, d);
            sum += d;
        }
        EXPECT_LE(worst, 1 / 30.0) << voice;
        std::printf("%s: %zu visemes, peaks %.1f ms from their centres on average, %.1f ms at most\n", voice,
                    offsets.size(), 1000 * sum / static_cast<double>(offsets.size()), 1000 * worst);
    }
}

}  // namespace
}  // namespace Tavora::Tool
