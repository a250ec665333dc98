// The text to speak, from the command line or a file: what is said and
// shown as the caption is the text without the blanks around it.
#include <gtest/gtest.h>

#include "common/atomic_file.h"
#include "speech/say_pipeline.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

TEST(ReadText, DropsTheBlanksAndLineEndsAroundTheText) {
    Testing::ScratchFolder scratch;
    struct Case {
        std::string bytes, expected;
    };
    const Case cases[] = {
        {"Hello there.\n", "Hello there."},
        {"Hello there.\r\n\r\n", "Hello there."},
        {"\n  Two lines,\nkept inside. \t\n", "Two lines,\nkept inside."},
        {"No line end", "No line end"},
    };
    for (const Case& c : cases) {
        const std::string file = scratch / "text.txt";
        WriteFileBytes(file, std::vector<unsigned char>(c.bytes.begin(), c.bytes.end()));
        EXPECT_EQ(ReadText("", file, 100), c.expected) << c.bytes;
        EXPECT_EQ(ReadText(c.bytes, "", 100), c.expected) << c.bytes;
    }
}

}  // namespace
}  // namespace Tavora::Tool
