// Timing visemes from phonemes and the coarticulation of their weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "visemes/coarticulation.h"

namespace Tavora::Tool {
namespace {

// "Hello, bob": phonemes as espeak-ng reports them, with a pause.
PhonemeTrack HelloBob() {
    return {{"h", 0.011, 0.062, 0, true}, {"@", 0.062, 0.112, 0, false}, {"l", 0.112, 0.219, 0, false},
            {"oU", 0.219, 0.438, 2, false}, {"_:", 0.438, 0.739, 0, false}, {"b", 0.739, 0.768, 0, true},
            {"0", 0.768, 0.901, 2, false}, {"b", 0.901, 0.930, 0, false}, {"_", 0.930, 1.000, 0, false}};
}

void ExpectCover(const std::vector<VisemeSpan>& spans, double length) {
    ASSERT_FALSE(spans.empty());
    EXPECT_EQ(spans.front().start, 0.0);
    EXPECT_NEAR(spans.back().end, length, 1e-9);
    EXPECT_EQ(spans.front().viseme, "sil");
    EXPECT_EQ(spans.back().viseme, "sil");
    for (std::size_t i = 0; i + 1 < spans.size(); ++i) {
        EXPECT_EQ(spans[i].end, spans[i + 1].start) << i;
        EXPECT_NE(spans[i].viseme, spans[i + 1].viseme) << i;
        EXPECT_LT(spans[i].start, spans[i].end) << i;
    }
}

// A long run of phonemes of 5 to 150 ms, many below the shortest span, with
// pauses, the same on every run.
PhonemeTrack Babble(std::size_t count) {
    const char* const phonemes[] = {"p", "a", "t", "i:", "m", "s", "oU", "b", "_", "l", "E", "k", "u:", "f", "r"};
    std::uint32_t state = 12345;
    const auto next = [&](std::uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    PhonemeTrack track;
    double t = 0.02;
    for (std::size_t i = 0; i < count; ++i) {
        const double length = (5 + next(146)) / 1000.0;
        track.push_back({phonemes[next(15)], t, t + length, static_cast<int>(next(3)), next(4) == 0});
        t += length + (next(8) == 0 ? next(300) / 1000.0 : 0.0);
    }
    return track;
}

double End(const PhonemeTrack& track) { return track.back().end + 0.05; }

std::vector<std::string> Codes(const std::vector<VisemeSpan>& spans) {
    std::vector<std::string> codes;
    for (const VisemeSpan& s : spans) codes.push_back(s.viseme);
    return codes;
}

TEST(CoarticulationTest, SpansCoverTheAudioAndKeepShortSoundsFromFlickering) {
    const CoarticulationRules rules;
    const std::vector<VisemeSpan> spans = TimeVisemes(HelloBob(), BuiltinVisemeMap(), 1.2, rules);
    ExpectCover(spans, 1.2);
    // "h" takes the schwa's shape; the short bilabials widen to a full
    // closure; the pause and the end are silence.
    EXPECT_EQ(Codes(spans), (std::vector<std::string>{"sil", "E", "nn", "oh", "sil", "PP", "oh", "PP", "sil"}));
    EXPECT_NEAR(spans[1].start, 0.011, 1e-9);
    for (std::size_t i = 1; i + 1 < spans.size(); ++i) {
        EXPECT_GE(spans[i].end - spans[i].start, rules.minSpan - 1e-9) << i;
        if (spans[i].viseme == "PP") {
            EXPECT_NEAR(spans[i].end - spans[i].start, rules.minClosure, 1e-9);
        }
    }
    // A pause inside the speech stays silence.
    EXPECT_NEAR(spans[4].start, 0.438, 1e-9);

    // A 20 ms "t" between two vowels joins one of them.
    const PhonemeTrack shortStop{{"a", 0.0, 0.2, 2, true}, {"t", 0.2, 0.22, 0, false}, {"i:", 0.22, 0.4, 0, false}};
    const std::vector<VisemeSpan> merged = TimeVisemes(shortStop, BuiltinVisemeMap(), 0.5, rules);
    ExpectCover(merged, 0.5);
    EXPECT_EQ(Codes(merged), (std::vector<std::string>{"sil", "aa", "ih", "sil"}));
}

// Short spans join their neighbours one at a time, the shortest first; on a
// long track the joins must still leave no short span and no two equal
// neighbours.
TEST(CoarticulationTest, LongTracksKeepNoShortSpans) {
    const CoarticulationRules rules;
    const PhonemeTrack track = Babble(3000);
    const std::vector<VisemeSpan> spans = TimeVisemes(track, BuiltinVisemeMap(), End(track), rules);
    ExpectCover(spans, std::floor(End(track) * 1000.0 + 1e-6) / 1000.0);
    for (std::size_t i = 1; i + 1 < spans.size(); ++i)
        if (spans[i].viseme != "PP") {
            EXPECT_GE(spans[i].end - spans[i].start, rules.minSpan - 1e-9) << i;
        }
}

TEST(CoarticulationTest, SoundFromTheFirstMillisecondStillStartsAndEndsSilent) {
    const PhonemeTrack p{{"m", 0.0, 0.1, 0, true}, {"a", 0.1, 0.3, 2, false}};
    const std::vector<VisemeSpan> spans = TimeVisemes(p, BuiltinVisemeMap(), 0.3);
    ExpectCover(spans, 0.3);
    EXPECT_EQ(TimeVisemes({}, BuiltinVisemeMap(), 0.5).size(), 1u);
}

TEST(CoarticulationTest, WeightsOverlapSumToOneAndPeakAtTheCentres) {
    CoarticulationRules flat;  // every peak 1, so the weights sum to 1
    flat.vowelPeak = flat.consonantPeak = 1;
    const std::vector<VisemeSpan> spans = TimeVisemes(HelloBob(), BuiltinVisemeMap(), 1.2, flat);
    for (double t = 0; t <= 1.2; t += 0.001) {
        float sum = 0;
        int nonzero = 0;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const float w = SpanWeight(spans, i, t, flat);
            EXPECT_GE(w, 0.0f);
            sum += w;
            nonzero += w > 0;
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5) << t;
        EXPECT_LE(nonzero, 2) << t;
    }
    for (std::size_t i = 0; i < spans.size(); ++i) {
        // Full weight at the centre; rising before the span starts and
        // falling after it ends, where the neighbour is not a closure
        // that holds its whole span.
        EXPECT_FLOAT_EQ(SpanWeight(spans, i, spans[i].Centre(), flat), 1.0f) << i;
        if (i > 0 && spans[i - 1].viseme != "PP") {
            EXPECT_GT(SpanWeight(spans, i, spans[i].start - 0.005, flat), 0.0f) << i;
        }
        if (i + 1 < spans.size() && spans[i + 1].viseme != "PP") {
            EXPECT_GT(SpanWeight(spans, i, spans[i].end + 0.005, flat), 0.0f) << i;
        }
        if (spans[i].viseme == "PP") {  // closed over the whole closure, whatever the neighbours
            for (double d = -0.5; d <= 0.5; d += 0.1)
                EXPECT_FLOAT_EQ(SpanWeight(spans, i, spans[i].Centre() + d * flat.minClosure, flat), 1.0f);
        }
    }
}

// The pieces cover the speech end to end; each key holds the
// coarticulation's weight at its time, and over a piece the weight moves
// one way only (so the engine's curve through its keys cannot swing past
// them).
void ExpectCurvesFollowWeights(const std::vector<VisemeSpan>& spans, const std::vector<VisemeCurve>& curves,
                               const CoarticulationRules& rules) {
    ASSERT_EQ(curves.size(), kVisemeCodes.size());
    for (const VisemeCurve& c : curves) {
        ASSERT_FALSE(c.pieces.empty()) << c.viseme;
        EXPECT_EQ(c.pieces.front().startMs, 0u);
        EXPECT_EQ(c.pieces.back().endMs, static_cast<std::uint32_t>(std::llround(spans.back().end * 1000.0)));
        for (std::size_t p = 0; p < c.pieces.size(); ++p) {
            const VisemePiece& piece = c.pieces[p];
            ASSERT_LT(piece.startMs, piece.endMs);
            if (p > 0) {
                EXPECT_EQ(c.pieces[p - 1].endMs, piece.startMs);
            }
            const std::size_t n = piece.weights.size() - 1;
            ASSERT_GE(n, 2u);
            const bool zero = std::all_of(piece.weights.begin(), piece.weights.end(), [](float w) { return w == 0; });
            if (!zero) {
                EXPECT_LE(piece.endMs - piece.startMs, n * rules.keyStepMs);
            }
            const float rise = piece.weights.back() - piece.weights.front();
            for (std::size_t k = 0; k <= n; ++k) {
                const double t = (piece.startMs + (piece.endMs - piece.startMs) * (static_cast<double>(k) / static_cast<double>(n))) / 1000.0;
                float expected = 0;
                for (std::size_t i = 0; i < spans.size(); ++i)
                    if (spans[i].viseme == c.viseme) expected += SpanWeight(spans, i, t, rules);
                if (!zero) {
                    EXPECT_EQ(piece.weights[k], std::min(expected, 1.0f)) << c.viseme << " at " << t;
                }
                if (k > 0) {
                    EXPECT_GE((piece.weights[k] - piece.weights[k - 1]) * rise, -1e-6f) << c.viseme << " at " << t;
                }
            }
        }
    }
}

// Every key is the sum of the weights of all the viseme's spans, summed in
// their order: the curves only ever look at the spans near a key.
TEST(CoarticulationTest, CurvesArePiecesThatFollowTheWeightsOneWayEach) {
    const CoarticulationRules rules;
    const PhonemeTrack babble = Babble(400);
    for (const auto& [track, length] : {std::make_pair(HelloBob(), 1.2), std::make_pair(babble, End(babble))}) {
        const std::vector<VisemeSpan> spans = TimeVisemes(track, BuiltinVisemeMap(), length, rules);
        ExpectCurvesFollowWeights(spans, VisemeCurves(spans, rules), rules);
    }
}

}  // namespace
}  // namespace Tavora::Tool
