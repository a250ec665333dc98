// The scorer against timed visemes: frames near boundaries left out,
// closures at the closed spans' centres, rounded frames counted apart.
#include <gtest/gtest.h>

#include "lipsync/lipsync_score.h"
#include "lipsync/spoken_prompts.h"

namespace Tavora::Tool {
namespace {

TEST(LipsyncScore, TimedVisemesScoreFramesAwayFromBoundaries) {
    const std::vector<VisemeSpan> truth{{"sil", 0.0, 0.1}, {"PP", 0.1, 0.2}, {"oh", 0.2, 0.4}, {"sil", 0.4, 0.5}};
    struct Case {
        std::vector<VisemeStart> cues;
        double coarse, bilabial, round;
    } cases[] = {
        // The same cues: every frame right (6 + 6 + 16 + 6 scored).
        {{{0.0, "sil"}, {0.1, "PP"}, {0.2, "oh"}, {0.4, "sil"}}, 1.0, 1.0, 1.0},
        // Off by 15 ms: within the 20 ms left out at each boundary.
        {{{0.0, "sil"}, {0.115, "PP"}, {0.215, "ou"}, {0.415, "sil"}}, 1.0, 1.0, 1.0},
        // Late by 50 ms: the first three scored frames of each span after
        // the first wrong; the closure's centre still closed.
        {{{0.0, "sil"}, {0.15, "PP"}, {0.25, "oh"}, {0.45, "sil"}}, 25.0 / 34, 1.0, 13.0 / 16},
        // Open instead of round; no closure at all.
        {{{0.0, "sil"}, {0.1, "aa"}, {0.4, "sil"}}, 12.0 / 34, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const LipsyncScore s = ScoreVisemeSpans(truth, c.cues);
        EXPECT_EQ(s.frames, 34);
        EXPECT_EQ(s.bilabials, 1);
        EXPECT_EQ(s.roundFrames, 16);
        EXPECT_NEAR(s.Coarse(), c.coarse, 1e-9) << c.cues.size() << " cues, second at " << c.cues[1].start;
        EXPECT_NEAR(s.Bilabial(), c.bilabial, 1e-9);
        EXPECT_NEAR(s.Round(), c.round, 1e-9);
    }
}

TEST(LipsyncScore, ClosuresMeetingNoClosureOfTheTruthCountAsFalse) {
    // One closure on the b, one on the vowel, one on the m; the last runs on to the end.
    const std::vector<VisemeStart> cues{{0.0, "sil"}, {0.1, "PP"}, {0.2, "aa"}, {0.25, "PP"},
                                        {0.3, "aa"},  {0.4, "PP"}, {0.42, "PP"}};
    const std::vector<TruthPhone> phones{{"pau", 0.0, 0.1}, {"b", 0.1, 0.2}, {"aa", 0.2, 0.45}, {"m", 0.45, 0.5}};
    const std::vector<VisemeSpan> spans{{"sil", 0.0, 0.1}, {"PP", 0.1, 0.2}, {"aa", 0.2, 0.45}, {"PP", 0.45, 0.5}};
    for (const LipsyncScore& s : {ScoreVisemes(phones, cues), ScoreVisemeSpans(spans, cues)}) {
        EXPECT_EQ(s.closures, 3);
        EXPECT_EQ(s.falseClosures, 1);
        EXPECT_NEAR(s.FalseClosures(), 1.0 / 3, 1e-9);
    }
}

TEST(LipsyncScore, PromptClosuresWithin50MsOfAnAlignedOneAreAligned) {
    PromptScore aligned, heard;
    aligned.closureTimes = {{1.0, 1.1}, {2.0, 2.1}, {4.0, 4.1}};
    heard.closureTimes = {{1.14, 1.2}, {3.0, 3.1}, {4.16, 4.2}};  // 40 ms late; alone; 60 ms late
    EXPECT_EQ(heard.ClosuresNotIn(aligned), 2);
    EXPECT_EQ(aligned.ClosuresNotIn(heard), 2);
    EXPECT_EQ(heard.ClosuresNotIn(PromptScore{}), 3);
}

}  // namespace
}  // namespace Tavora::Tool
