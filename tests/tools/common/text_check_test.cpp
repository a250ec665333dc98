// Text from users and files: what is refused before work starts, and how
// names and messages are made safe to print.
#include <gtest/gtest.h>

#include <string>

#include "cli/commands.h"
#include "common/faces_file.h"
#include "common/file_bytes.h"
#include "common/text_check.h"
#include "common/tool_error.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

TEST(TextCheck, RefusesWhatIsNotTextWithTheByteOffset) {
    const struct {
        std::string text, message;  // "" when accepted
    } cases[] = {
        {"Gr\xc3\xbc\xc3\x9f dich, \xe2\x82\xac \xf0\x9f\x91\x8b\ttab\r\nnext line", ""},
        {"caf\xe9", "not UTF-8 at byte offset 3"},
        {"ab\xc0\xaf", "not UTF-8 at byte offset 2"},          // an overlong '/'
        {"\xed\xa0\x80", "not UTF-8 at byte offset 0"},         // a surrogate
        {"\xf4\x90\x80\x80", "not UTF-8 at byte offset 0"},     // past U+10FFFF
        {"cut \xe2\x82", "not UTF-8 at byte offset 4"},         // ends inside a character
        {"bell\x07", "a control character (U+0007) at byte offset 4"},
        {"del\x7f", "a control character (U+007F) at byte offset 3"},
        {"c1 \xc2\x85", "a control character (U+0085) at byte offset 3"},
    };
    for (const auto& c : cases) {
        try {
            CheckText(c.text, "t.txt");
            EXPECT_EQ(c.message, "") << c.text << " was accepted";
        } catch (const ToolError& e) {
            EXPECT_EQ(std::string(e.what()), "t.txt: " + c.message) << c.text;
        }
    }
    EXPECT_EQ(CharacterCount("a\xc3\xbc\xe2\x82\xac\xf0\x9f\x91\x8b"), 4u);
}

TEST(TextCheck, PrintableEscapesWhatCouldMisleadATerminal) {
    const std::pair<std::string, std::string> cases[] = {
        {"Auge \xc3\xb6 \xe2\x82\xac", "Auge \xc3\xb6 \xe2\x82\xac"},
        {"evil\xe2\x80\xaetxt.exe", "evil\\u{202E}txt.exe"},
        {"\xe2\x81\xa6x\xe2\x81\xa9", "\\u{2066}x\\u{2069}"},
        {"two\nlines\x1b[2J", "two\\x0Alines\\x1B[2J"},
        {"raw \xff byte", "raw \\xFF byte"},
        {"c1 \xc2\x9b", "c1 \\u{009B}"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(Printable(text), shown);
}

TEST(TextCheck, InfoPrintsASurfaceNameWithABidiOverrideEscaped) {
    Testing::ScratchFolder scratch;
    Topology t;
    t.vertexCount = 3;
    t.surfaces = {{{0.5f, 0.5f, 0.5f}, "skin\xe2\x80\xaegnp.exe"}};
    t.triangles = {{{0, 1, 2}, Material::Skin, 0}};
    WriteFileBytes(scratch / "x.faces", EncodeFaces(t));
    const Testing::ToolRun run = Testing::RunTavora({"info", scratch / "x.faces"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("skin\\u{202E}gnp.exe"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\xe2\x80\xae"), std::string::npos);
}

}  // namespace
}  // namespace Tavora::Tool
