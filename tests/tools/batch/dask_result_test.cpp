// The Dask driver's result lines: a line is a job's result only when every
// field is there with its type and its numbers fit what they count.
#include <gtest/gtest.h>

#include <string>

#include "batch/dask_result.h"

namespace Tavora::Tool {
namespace {

std::string Line(const std::string& line, const std::string& exit, const std::string& signal,
                 const std::string& more = "") {
    return R"({"line": )" + line + R"(, "exit": )" + exit + R"(, "signal": )" + signal +
           R"(, "output": "done", "seconds": 1.5, "worker": "tcp://w:1")" + more + "}";
}

TEST(DaskResultTest, AResultSaysWhatTheLineSaid) {
    const auto result = ParseDaskResult(Line("3", "0", "0", R"(, "files": {"a.txt": "aGk="})"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->line, 3);
    EXPECT_EQ(result->outcome.exitCode, 0);
    EXPECT_EQ(result->outcome.output, "done");
    EXPECT_EQ(result->outcome.seconds, 1.5);
    EXPECT_EQ(result->worker, "tcp://w:1");
    ASSERT_EQ(result->files.size(), 1u);
    EXPECT_EQ(result->files[0].name, "a.txt");

    const auto refused = ParseDaskResult(Line("3", "0", "0", R"(, "files": {"../a.txt": "aGk="})"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->outcome.exitCode, 1);
    EXPECT_TRUE(refused->files.empty());
}

TEST(DaskResultTest, NumbersPastAnIntOrOfTheWrongTypeMakeNoResult) {
    // 4294967299 would wrap to line 3, another job's.
    for (const std::string& line : {Line("4294967299", "0", "0"), Line("3", "4294967296", "0"),
                                    Line("3", "-1", "-4294967287"), Line("\"3\"", "0", "0"), Line("3", "0.5", "0"),
                                    std::string(R"({"line": 3, "exit": 0})"), std::string("not json")}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(ParseDaskResult(line));
    }
}

}  // namespace
}  // namespace Tavora::Tool
