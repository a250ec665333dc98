// The prose the lip-rounding models are fitted on.
#include <gtest/gtest.h>

#include <fstream>

#include "common/tool_error.h"
#include "lipsync/eval_sentences.h"
#include "lipsync/rounding_sentences.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

// One input carries every rule, and the whole vector is compared, so a dropped, extra or reordered
// sentence fails the test too.
TEST(RoundingSentences, ProseIsCutIntoPlainSentences) {
    // The semicolon ends a sentence: the part before it is dropped for its number while the part
    // after it stays. The last sentence has no full stop here but is expected with one.
    const std::string text =
        "Preamble\n\n  The licenses for most software are designed to take away\nyour freedom.  See section 7 of "
        "this License for details; you may (at your option) copy \"verbatim\" copies.  Short one.  "
        "If you distribute copies of such a program, whether gratis or for a fee, you must pass on to the "
        "recipients the same freedoms that you received, and you must make sure that they receive the code";
    // Pieces between commas are joined while they fit: 8 + 6 words make 14, but 13 more would make
    // 27, over 20, so a new sentence starts; 13 + 10 is over as well.
    const std::vector<std::string> expected{
        "Preamble The licenses for most software are designed to take away your freedom.",  // whitespace folded
        "you may at your option copy verbatim copies.",                                        // brackets and quotes go
        // 39 words: cut at commas into pieces of at most 20
        "If you distribute copies of such a program whether gratis or for a fee.",
        "you must pass on to the recipients the same freedoms that you received.",
        "and you must make sure that they receive the code.",
    };
    // "See section 7 ..." has a number and "Short one" too few words.
    EXPECT_EQ(ProseSentences(text), expected);
}

TEST(RoundingSentences, FittingSentencesLeaveOutTheEvaluationsAndRepeats) {
    Testing::ScratchFolder folder;
    const std::string held = EvaluationSentences()[0];
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // FittingSentences reads it.
    std::ofstream(folder / "GPL-3") << "You may copy the program freely. " << held << " You may copy the program freely.";
    std::ofstream(folder / "GPL-2") << "Nobody is required to accept this License.";
    // The order matters: GPL-3's sentence comes before GPL-2's.
    EXPECT_EQ(FittingSentences(folder.path().string(), 10),
              (std::vector<std::string>{"You may copy the program freely.", "Nobody is required to accept this License."}));
    EXPECT_EQ(FittingSentences(folder.path().string(), 1).size(), 1u);
    // Both files go, since the error is expected for a folder with neither.
    std::filesystem::remove(folder / "GPL-3");
    std::filesystem::remove(folder / "GPL-2");
    EXPECT_THROW(FittingSentences(folder.path().string(), 10), ToolError);
}

}  // namespace
}  // namespace Tavora::Tool
