// The speech sequence as the engine plays it: its tracks, the viseme
// weights at the frames, the blinks.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "tavora/tavora.h"
#include "visemes/peak_offsets.h"
#include "visemes/speech_sequence.h"

namespace Tavora::Tool {
namespace {

// "Hello, bob mama" with a pause, as espeak-ng times it.
PhonemeTrack Speech() {
    // Each phoneme starts where the one before it ends, from 0.011 s to 1.300 s. The tests time
    // this track over 1.5 s, so 0.2 s remain after the last phoneme.
    return {{"h", 0.011, 0.062, 0, true},  {"@", 0.062, 0.112, 0, false}, {"l", 0.112, 0.219, 0, false},
            {"oU", 0.219, 0.438, 2, false}, {"_:", 0.438, 0.739, 0, false}, {"b", 0.739, 0.768, 0, true},
            {"0", 0.768, 0.901, 2, false},  {"b", 0.901, 0.930, 0, false}, {"m", 0.930, 0.980, 0, true},
            {"A:", 0.980, 1.120, 2, false}, {"m", 1.120, 1.170, 0, false}, {"a#", 1.170, 1.260, 0, false},
            {"_", 1.260, 1.300, 0, false}};
}

class Loaded {
public:
    explicit Loaded(const Authoring::SequenceDesc& desc) : bytes_(Authoring::EncodeSequence(desc)), sequencer_(ISequencer::Create()) {
        ok = sequencer_->LoadBuffer(bytes_.data(), static_cast<int>(bytes_.size()));
    }
    ~Loaded() { sequencer_->Release(); }
    ISequencer* operator->() { return sequencer_; }
    // The values of the curves active at t, by clip name (no tree bound).
    std::map<std::string, float> Curves(std::uint32_t t) { return Testing::CurvesAt(sequencer_, t); }
    bool ok = false;

private:
    // Declared before sequencer_, so it is filled first, and it still exists while the
    // destructor's body releases the sequencer.
    std::vector<unsigned char> bytes_;
    ISequencer* sequencer_;
};

TEST(SpeechSequenceTest, LoadsWithEveryTrackAndTheVisemesAsSegments) {
    const std::vector<VisemeSpan> spans = TimeVisemes(Speech(), BuiltinVisemeMap(), 1.5);
    Loaded s(BuildSpeechSequence("Hello, bob mama", spans, BuiltinVisemeMap(), 7));
    ASSERT_TRUE(s.ok);
    // Spans are timed in seconds and the sequencer in milliseconds: the 1.5 given to TimeVisemes
    // comes back as 1500.
    EXPECT_EQ(s->GetLength(), 1500u);
    for (const char* track : {"Text", "Visemes", "Viseme PP", "Viseme aa", "Viseme sil", "Blink", "HeadNod", "HeadTurn",
                              "HeadTilt", "Eyes"})
        EXPECT_NE(s->FindTrack(track), nullptr) << track;
    ITrack* segments = s->FindTrack("Visemes");
    auto* clip = dynamic_cast<ISegmentClip*>(segments->ClipAt(0));
    ASSERT_NE(clip, nullptr);
    // GetSegmentCode returns null past the last segment, which ends the count. The count must
    // equal spans.size() before the loop below may index both with the same i.
    int count = 0;
    while (clip->GetSegmentCode(count) != nullptr) ++count;
    ASSERT_EQ(count, static_cast<int>(spans.size()));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(std::string(clip->GetSegmentCode(i)), spans[static_cast<std::size_t>(i)].viseme);
        int32_t start = 0, end = 0;
        ASSERT_TRUE(clip->GetSegmentRange(i, &start, &end));
        // Rounded rather than truncated, because a product such as 0.739 * 1000 need not come out
        // as exactly 739 in binary floating point.
        EXPECT_EQ(start, std::lround(spans[static_cast<std::size_t>(i)].start * 1000));
        EXPECT_EQ(end, std::lround(spans[static_cast<std::size_t>(i)].end * 1000));
    }
    // Curves returns a map by value, and its operator[] yields 0 for an absent name, so a curve
    // that is not active fails these checks instead of crashing.
    EXPECT_NEAR(s.Curves(1000)["EYE_TRACKING"], 1.0f, 1e-3);
    EXPECT_NEAR(s.Curves(0)["EYE_TRACKING"], 0.6f, 1e-3);
}

TEST(SpeechSequenceTest, VisemesPeakAtTheirCentresWithinAFrame) {
    const std::vector<VisemeSpan> spans = TimeVisemes(Speech(), BuiltinVisemeMap(), 1.5);
    const Authoring::SequenceDesc desc = BuildSpeechSequence("Hello, bob mama", spans, BuiltinVisemeMap(), 0);
    for (double fps : {24.0, 30.0, 60.0}) {
        const std::vector<double> offsets = Testing::PeakOffsets(spans, desc, fps);
        ASSERT_EQ(offsets.size(), 9u);
        for (double d : offsets) EXPECT_LE(d, 1 / fps) << fps;
    }
    Loaded s(desc);
    ASSERT_TRUE(s.ok);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const auto centre = static_cast<std::uint32_t>(std::lround(spans[i].Centre() * 1000));
        std::map<std::string, float> values = s.Curves(centre);
        // The engine plays the weights of the coarticulation.
        EXPECT_NEAR(values[spans[i].viseme], SpanWeight(spans, i, spans[i].Centre()), 0.01) << i;
        if (spans[i].viseme != "PP") continue;
        // Fully closed: nothing else moves the mouth there.
        EXPECT_NEAR(values["PP"], 1.0f, 1e-4);
        for (const auto& [name, v] : values)
            if (name != "PP" && name.size() <= 3) {
                EXPECT_NEAR(v, 0.0f, 0.01) << name;
            }
    }
}

// The engine draws a smooth curve through the keys; between them it must
// not swing past the weights the keys hold (a weight below zero moves the
// face the wrong way). Every millisecond of the sentence, every viseme,
// within float rounding.
TEST(SpeechSequenceTest, VisemeWeightsStayWithinZeroAndOneBetweenKeys) {
    const std::vector<VisemeSpan> spans = TimeVisemes(Speech(), BuiltinVisemeMap(), 1.5);
    Loaded s(BuildSpeechSequence("Hello, bob mama", spans, BuiltinVisemeMap(), 0));
    ASSERT_TRUE(s.ok);
    float highest = 0;
    for (std::uint32_t t = 0; t <= 1500; ++t) {
        std::map<std::string, float> values = s.Curves(t);
        for (const char* code : kVisemeCodes) {
            const auto it = values.find(code);
            if (it == values.end()) continue;
            highest = std::max(highest, it->second);
            EXPECT_GE(it->second, -1e-6f) << code << " at " << t << " ms";
            EXPECT_LE(it->second, 1.0f + 1e-6f) << code << " at " << t << " ms";
        }
    }
    EXPECT_GT(highest, 0.99f);  // the bilabials close fully
}

TEST(SpeechSequenceTest, BlinksAreIrregularAndFollowTextAndSeed) {
    const std::vector<std::uint32_t> a = BlinkTimes(60000, "some words", 1);
    EXPECT_EQ(a, BlinkTimes(60000, "some words", 1));
    EXPECT_NE(a, BlinkTimes(60000, "some words", 2));
    EXPECT_NE(a, BlinkTimes(60000, "other words", 1));
    // Even the slowest pattern allowed below, a first blink at 2000 and gaps of 6000, puts the
    // ninth blink at 2000 + 8 * 6000 = 50000, well inside the 60000 ms.
    ASSERT_GE(a.size(), 9u);
    EXPECT_GE(a[0], 400u);
    EXPECT_LE(a[0], 2000u);
    // Start values outside the allowed gaps on either side, so that the first gap replaces both.
    std::uint32_t shortest = 100000, longest = 0;
    for (std::size_t i = 1; i < a.size(); ++i) {
        // Unsigned subtraction: blinks out of order would wrap to a huge gap and fail the upper
        // bound.
        const std::uint32_t gap = a[i] - a[i - 1];
        EXPECT_GE(gap, 2000u);
        EXPECT_LE(gap, 6000u);
        shortest = std::min(shortest, gap);
        longest = std::max(longest, gap);
    }
    EXPECT_GT(longest - shortest, 1000u);  // not a metronome
    EXPECT_LT(a.back() + 220, 60000u);
}

}  // namespace
}  // namespace Tavora::Tool
