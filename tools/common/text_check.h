// Text from the user (what to say, a transcript) is checked before any work
// starts, so a bad byte is reported at once, with its place, and nothing is
// written.
#pragma once

#include <cstddef>
#include <string>

namespace Tavora::Tool {

// Texts longer than this are refused unless the command is given a larger
// limit (--max-chars): an hour of speech is about 50,000 characters.
inline constexpr std::size_t kDefaultMaxChars = 20000;

// Throws a ToolError naming `name` (a file, or "the text") unless text is
// well-formed UTF-8 without control characters other than tab, line feed
// and carriage return: "not UTF-8 at byte offset N", "a control character
// (U+0007) at byte offset N".
void CheckText(const std::string& text, const std::string& name);

// The text as it is safe to show on a terminal, on one line: control
// characters (tab and line ends too), the
// characters that reorder text (bidirectional overrides, embeddings,
// isolates and marks) and bytes that are not UTF-8 are written as escapes
// (\x07, \u{202E}, \xFF); everything else, other scripts included, as it
// is. Names and messages from files go through this before they are printed.
std::string Printable(const std::string& text);

// A JSON text as it is safe to show on a terminal: the characters that
// Printable escapes and a JSON writer leaves as they are (DEL, the C1
// controls, the characters that reorder text) written as JSON escapes
// (\u202E), so that the document still means the same. The writer has
// escaped the controls below U+0020 already.
std::string PrintableJson(const std::string& json);

// The number of characters (code points) of well-formed UTF-8.
std::size_t CharacterCount(const std::string& text);

}  // namespace Tavora::Tool
