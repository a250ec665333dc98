// Cue files in the JSON and TSV layouts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/file_bytes.h"
#include "tool_test_support.h"
#include "visemes/cues.h"

namespace Tavora::Tool {
namespace {

// Each span starts exactly where the one before ends, so the cue files can be checked for gaps.
// The opening silence lasts only 11 ms, yet the test below expects it in both files: writing cues
// does not merge brief silences, CueSpans does.
const std::vector<VisemeSpan> kSpans{{"sil", 0.0, 0.011, 0}, {"PP", 0.011, 0.062, 0}, {"aa", 0.062, 0.3, 2},
                                     {"sil", 0.3, 0.4, 0}};

TEST(CuesTest, JsonAndTsvHoldEverySpanInOrder) {
    Testing::ScratchFolder scratch;
    WriteCues(scratch / "c.json", kSpans);
    WriteCues(scratch / "c.tsv", kSpans);
    const std::vector<unsigned char> json = ReadFileBytes(scratch / "c.json");
    const nlohmann::json j = nlohmann::json::parse(json.begin(), json.end());
    ASSERT_EQ(j["mouthCues"].size(), kSpans.size());
    for (std::size_t i = 0; i < kSpans.size(); ++i) {
        const auto& cue = j["mouthCues"][i];
        // Half a millisecond is the most that rounding to three decimals can move a time.
        EXPECT_NEAR(cue["start"].get<double>(), kSpans[i].start, 0.0005);
        EXPECT_NEAR(cue["end"].get<double>(), kSpans[i].end, 0.0005);
        EXPECT_EQ(cue["value"], kSpans[i].viseme);
        if (i > 0) {
            EXPECT_EQ(cue["start"], j["mouthCues"][i - 1]["end"]);  // no gaps after rounding either
        }
    }
    const std::vector<unsigned char> tsv = ReadFileBytes(scratch / "c.tsv");
    // A TSV row holds only a start and a code, so a cue ends where the next row starts and the
    // last end, 0.4, is not written.
    EXPECT_EQ(std::string(tsv.begin(), tsv.end()), "0.000\tsil\n0.011\tPP\n0.062\taa\n0.300\tsil\n");
    // Nothing is left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 2);
}

// Silences too short to show at the ends join the sound beside them;
// longer ones, and silences within, stay.
TEST(CuesTest, BriefSilencesAtTheEndsJoinTheirNeighbours) {
    struct Case {
        const char* name;
        std::vector<VisemeSpan> spans;
        std::vector<std::string> visemes;
        // With a single cue both describe the same one, as in "silence alone": end 0.01, start 0.
        double firstEnd, lastStart;  // of the cues
    };
    // In the first case the 11 ms silence joins "E", which then runs from 0 to 0.2, and the final
    // 10 ms join "aa", which runs from 0.3 to 0.51. A 45 ms silence stays, so the limit lies
    // between 11 and 45 ms.
    const Case cases[] = {
        {"both ends brief", {{"sil", 0, 0.011, 0}, {"E", 0.011, 0.2, 0}, {"sil", 0.2, 0.3, 0}, {"aa", 0.3, 0.5, 2}, {"sil", 0.5, 0.51, 0}},
         {"E", "sil", "aa"}, 0.2, 0.3},
        {"long ends stay", {{"sil", 0, 0.045, 0}, {"E", 0.045, 0.2, 0}, {"sil", 0.2, 0.4, 0}}, {"sil", "E", "sil"}, 0.045, 0.2},
        {"silence alone", {{"sil", 0, 0.01, 0}}, {"sil"}, 0.01, 0},
        {"one brief silence and a sound", {{"sil", 0, 0.01, 0}, {"PP", 0.01, 0.3, 0}}, {"PP"}, 0.3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<VisemeSpan> cues = CueSpans(c.spans);
        std::vector<std::string> visemes;
        for (const VisemeSpan& s : cues) visemes.push_back(s.viseme);
        EXPECT_EQ(visemes, c.visemes);
        // Stops here on an empty result, because front() and back() below need at least one cue.
        ASSERT_FALSE(cues.empty());
        // Joining stretches the neighbour over the silence, so the cues still cover the whole time
        // of the spans.
        EXPECT_EQ(cues.front().start, c.spans.front().start);
        EXPECT_EQ(cues.back().end, c.spans.back().end);
        EXPECT_DOUBLE_EQ(cues.front().end, c.firstEnd);
        EXPECT_DOUBLE_EQ(cues.back().start, c.lastStart);
    }
}

}  // namespace
}  // namespace Tavora::Tool
