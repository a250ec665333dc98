// Text from users and files: what is refused before work starts, and how
// names and messages are made safe to print.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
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
    // The offset is that of the first byte of the faulty sequence, not of the byte where decoding
    // gave up: "cut " is four bytes, so the broken character after it is reported at 4. A C1
    // control is likewise placed at its lead byte but named by its code point. Tab, carriage
    // return and line feed are the controls the first case expects to pass.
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
    // Both ways out are checked: a text that returns must have an empty message, and one that
    // throws must match the whole message, so an accepted case that throws fails too.
    for (const auto& c : cases) {
        try {
            CheckText(c.text, "t.txt");
            EXPECT_EQ(c.message, "") << c.text << " was accepted";
        } catch (const ToolError& e) {
            EXPECT_EQ(std::string(e.what()), "t.txt: " + c.message) << c.text;
        }
    }
    // The characters take 1, 2, 3 and 4 bytes: ten bytes, four characters.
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

TEST(TextCheck, PrintableJsonEscapesWhatJsonLeavesAsItIs) {
    // JSON allows DEL, C1 and bidi characters unescaped in a string, so a valid document can still
    // carry them. The escapes here have four digits and no braces, as JSON requires, and one
    // already present is not escaped twice.
    const std::pair<std::string, std::string> cases[] = {
        {"[\"Auge \xc3\xb6 \xe2\x82\xac\"]", "[\"Auge \xc3\xb6 \xe2\x82\xac\"]"},
        {"{\"name\": \"evil\xe2\x80\xaetxt.exe\"}", "{\"name\": \"evil\\u202Etxt.exe\"}"},
        {"[\"\xe2\x81\xa6x\xe2\x81\xa9\", \"\xd8\x9c\"]", "[\"\\u2066x\\u2069\", \"\\u061C\"]"},
        {"[\"c1 \xc2\x9b\", \"del \x7f\"]", "[\"c1 \\u009B\", \"del \\u007F\"]"},
        {"[\"escaped \\u001b already\"]", "[\"escaped \\u001b already\"]"},
    };
    for (const auto& [json, shown] : cases) {
        EXPECT_EQ(PrintableJson(json), shown);
        // Escaping may change only the spelling: a parser must read the same values from both
        // texts.
        EXPECT_EQ(nlohmann::json::parse(PrintableJson(json)), nlohmann::json::parse(json)) << shown;
    }
}

// Names from a mesh reach the import report and the model image; info
// prints them in text and in JSON.
TEST(TextCheck, NamesFromAMeshArePrintedEscaped) {
    Testing::ScratchFolder scratch;
    std::vector<unsigned char> iqm = ReadFileBytes("/usr/share/assimp/models/IQM/mrfixit.iqm");  // assimp-testmodels
    // The length is passed because both strings begin with a zero byte, where a plain C string
    // would end at once. Both are 6 bytes long, the override taking three, so the patch moves
    // nothing else in the file.
    const std::string neck("\0Neck\0", 6), hostile("\0\xe2\x80\xaeN\0", 6);
    // The zero bytes at both ends make this match a whole name, not a part of a longer one.
    const auto at = std::search(iqm.begin(), iqm.end(), neck.begin(), neck.end());
    ASSERT_NE(at, iqm.end());
    std::copy(hostile.begin(), hostile.end(), at);
    WriteFileBytes(scratch / "fixit.iqm", iqm);
    const std::string map = R"({"neck": "\u202eN", "head": "Head"})";
    WriteFileBytes(scratch / "joints.json", std::vector<unsigned char>(map.begin(), map.end()));
    const Testing::ToolRun imported = Testing::RunTavora(
        {"import", scratch / "fixit.iqm", "--joints", scratch / "joints.json", "--forward", "+X", "--scale", "23",
         "--landmarks", std::filesystem::path(__FILE__).parent_path().parent_path() / "import/mrfixit-landmarks.json",
         "--out", scratch / "head"});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_NE(imported.out.find("neck = \\u{202E}N"), std::string::npos) << imported.out;
    for (const char* json : {"", "--json"}) {
        std::vector<std::string> args{"info", scratch / "head/head.model"};
        // The empty string stands for the text form and adds no argument.
        if (*json) args.push_back(json);
        const Testing::ToolRun info = Testing::RunTavora(args);
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find(*json ? "\"\\u202EN\"" : "\\u{202E}N  parent"), std::string::npos) << info.out;
        // Finding the escaped name does not rule out a raw copy elsewhere in the output, so the
        // raw bytes are searched for as well.
        EXPECT_EQ(info.out.find("\xe2\x80\xae"), std::string::npos) << json;
    }
    EXPECT_EQ(imported.out.find("\xe2\x80\xae"), std::string::npos);
}

TEST(TextCheck, InfoPrintsASurfaceNameWithABidiOverrideEscaped) {
    Testing::ScratchFolder scratch;
    Topology t;
    t.vertexCount = 3;
    // U+202E makes a terminal that honours it show what follows from right to left, so this name
    // would look like "skinexe.png". It is a format character and not a control, so the file
    // accepts it and the escaping has to happen when it is printed.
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
