/*
 * Checks the string comparisons, whose case folding stops at the ASCII letters, and that ShowError
 * hands its caption and text to the installed hook.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/error_capture.h"

namespace Tavora::Platform {
namespace {

TEST(Platform, NoCaseComparisonFoldsOnlyAsciiLetters) {
    EXPECT_TRUE(EqualNoCase("Jaw_Open", "jAW_oPEN"));
    EXPECT_FALSE(EqualNoCase("jaw", "jaw "));
    EXPECT_FALSE(EqualNoCase("[", "{"));          // not letters, 0x5B vs 0x7B
    EXPECT_FALSE(EqualNoCase("\xC9", "\xE9"));    // 8-bit letters are not folded
    // The third letter decides here. By raw bytes the order would be the opposite, as 'a' (0x61)
    // comes after 'A' (0x41).
    EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
    EXPECT_GT(CompareNoCase("b", "A"), 0);
    EXPECT_FALSE(EqualExact("Jaw", "jaw"));
    EXPECT_TRUE(EqualExact("jaw", "jaw"));
}

TEST(Platform, ErrorReportsReachTheInstalledHook) {
    Testing::ErrorCapture capture;
    ShowError("Caption", "Text");
    ASSERT_EQ(capture.errors().size(), 1u);
    EXPECT_EQ(capture.errors()[0].caption, "Caption");
    EXPECT_EQ(capture.errors()[0].text, "Text");
}

}  // namespace
}  // namespace Tavora::Platform
