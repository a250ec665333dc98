// The phoneme-to-viseme map: the built-in table, the class guesses for
// other languages, and the mapping file's reader.
#include <gtest/gtest.h>

#include "common/tool_error.h"
#include "visemes/viseme_map.h"

namespace Tavora::Tool {
namespace {

// Both kinds of answer, an entry of the built-in table and a guess from the phoneme's class, go
// through the same VisemeOf call. An empty viseme means the phoneme has no mouth shape of its own,
// which is a different answer from "sil".
TEST(VisemeMapTest, PhonemesMapToTheirVisemes) {
    const VisemeMap map = BuiltinVisemeMap();
    const std::pair<const char*, const char*> cases[] = {
        // English by name.
        {"p", "PP"}, {"b", "PP"}, {"m", "PP"}, {"f", "FF"}, {"v", "FF"}, {"T", "TH"}, {"D", "TH"},
        {"t", "DD"}, {"d", "DD"}, {"t#", "DD"}, {"k", "kk"}, {"g", "kk"}, {"N", "kk"}, {"tS", "CH"},
        {"dZ", "CH"}, {"S", "CH"}, {"Z", "CH"}, {"s", "SS"}, {"z", "SS"}, {"n", "nn"}, {"l", "nn"},
        {"@L", "nn"}, {"r", "RR"}, {"3:", "RR"}, {"A:", "aa"}, {"aI", "aa"}, {"V", "aa"}, {"E", "E"},
        {"@", "E"}, {"eI", "E"}, {"I", "ih"}, {"i:", "ih"}, {"j", "ih"}, {"0", "oh"}, {"O:", "oh"},
        {"oU", "oh"}, {"u:", "ou"}, {"U", "ou"}, {"w", "ou"}, {"_:", "sil"}, {"_", "sil"},
        // No shape of their own.
        {"h", ""}, {";", ""},
        // Other languages by class.
        {"ts", "SS"}, {"pF", "PP"}, {"x", "kk"}, {"C", "CH"}, {"R2", "RR"}, {"*", "RR"}, {"l^", "nn"},
        {"n^", "nn"}, {"y", "ou"}, {"y:", "ou"}, {"Y", "oh"}, {"W~", "oh"}, {"E2", "E"}, {"e:", "E"},
        {"a-", "aa"}, {"o:", "oh"}, {"B", "PP"}, {"_::", "sil"}, {"(de)", ""},
    };
    for (const auto& [phoneme, viseme] : cases) EXPECT_EQ(map.VisemeOf(phoneme), viseme) << phoneme;
    // A digit first is a letter, after one a variant mark.
    EXPECT_EQ(ClassViseme("0"), "oh");
    EXPECT_EQ(ClassViseme("6"), "aa");
    // The built-in table wins over the class guess: VisemeOf gives "RR" for "3:" above, while the
    // class alone gives "E".
    EXPECT_EQ(ClassViseme("3:"), "E");
    EXPECT_EQ(ClassViseme("i2"), "ih");
    // ExpressionOf takes viseme names and gesture names alike. By default a viseme's expression is
    // its own name, while the gesture "blink" becomes "Blink".
    EXPECT_EQ(map.ExpressionOf("PP"), "PP");
    EXPECT_EQ(map.ExpressionOf("blink"), "Blink");
}

TEST(VisemeMapTest, VowelsAreToldFromConsonants) {
    for (const char* vowel : {"a", "A:", "aI", "@", "3:", "0", "oU", "u:", "y", "E2", "a#"})
        EXPECT_TRUE(IsVowelPhoneme(vowel)) << vowel;
    // "w" and "j" are consonants although they share the visemes "ou" and "ih" with the vowels
    // "u:" and "i:", so the viseme alone cannot decide the question.
    for (const char* other : {"w", "j", "p", "tS", "h", "_:", "(en)", "N", "l^"})
        EXPECT_FALSE(IsVowelPhoneme(other)) << other;
}

// The file is laid over the built-in map: a key it names is replaced or added, and the others keep
// their defaults.
TEST(VisemeMapTest, MappingFileReplacesEntries) {
    const VisemeMap map = ParseVisemeMap(
        R"({"phonemes": {"h": "aa", "q!": "kk"}, "visemes": {"PP": "LipsShut", "sil": ""}, "gestures": {"nod": ""}})",
        "map.json");
    EXPECT_EQ(map.VisemeOf("h"), "aa");
    EXPECT_EQ(map.VisemeOf("q!"), "kk");
    EXPECT_EQ(map.VisemeOf("p"), "PP");  // kept from the built-in map
    EXPECT_EQ(map.ExpressionOf("PP"), "LipsShut");
    // An empty expression name is a valid setting and must come back empty instead of falling back
    // to "sil".
    EXPECT_EQ(map.ExpressionOf("sil"), "");
    EXPECT_EQ(map.ExpressionOf("aa"), "aa");
    EXPECT_EQ(map.ExpressionOf("nod"), "");
    EXPECT_EQ(map.ExpressionOf("blink"), "Blink");
}

TEST(VisemeMapTest, BadMappingFilesNameTheFault) {
    // Each row pairs a bad file with a part of the message it must cause. In the nesting row the
    // two braces are levels 1 and 2 and the first bracket, at byte 18, is level 3, so level 65
    // opens at byte 18 + 62 = 80.
    const std::pair<const char*, const char*> cases[] = {
        {"{\"visemes\": {", "not valid JSON"},
        {"[7E7777777]", "not valid JSON"},  // a number out of range
        {"{\"phonemes\": \"\xff\"}", "not valid JSON"},  // not UTF-8
        {"{\"visemes\": {\"a\": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
         "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}}",
         "nested deeper than 64 levels (byte offset 80)"},
        {"[1, 2]", "must be a JSON object"},
        {R"({"voices": {}})", "unknown member \"voices\""},
        {R"({"phonemes": []})", "\"phonemes\" must be an object"},
        {R"({"phonemes": {"p": 3}})", "the value of \"p\" must be a string"},
        {R"({"phonemes": {"p": "XX"}})", "unknown viseme \"XX\""},
        {R"({"phonemes": {"abcdefghi": "PP"}})", "1 to 8 bytes"},
        {R"({"visemes": {"MM": "Lips"}})", "unknown viseme \"MM\""},
        {R"({"visemes": {"PP": "a\u0001b"}})", "control character"},
        {R"({"gestures": {"wink": "Blink"}})", "unknown gesture \"wink\""},
    };
    for (const auto& [json, message] : cases) {
        try {
            ParseVisemeMap(json, "bad.json");
            // Reached only when the bad file was accepted.
            ADD_FAILURE() << json;
        } catch (const ToolError& e) {
            const std::string what = e.what();
            // Searching backwards from position 0 can match only at the very start, so the file's
            // name must lead the message.
            EXPECT_EQ(what.rfind("bad.json: ", 0), 0u) << what;
            EXPECT_NE(what.find(message), std::string::npos) << what;
            // ErrorLine in job_process.cpp takes an error only up to its newline, so a message has
            // to fit on one line.
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

}  // namespace
}  // namespace Tavora::Tool
