// Sentences for fitting the lip-rounding model, other than those of the
// lip-sync evaluation: the prose of Debian's licence texts
// (/usr/share/common-licenses, part of base-files, so on every Debian
// system), cut into sentences of ordinary words.
#pragma once

#include <string>
#include <vector>

namespace Tavora::Tool {

// The prose of text: its sentences (split at . ? ! ; and :) as pieces of
// 5 to 20 words, long ones cut at commas, each word of letters,
// apostrophes and hyphens; clauses with anything else (numbers, section
// marks) are left out.
std::vector<std::string> ProseSentences(const std::string& text);

// Up to `limit` sentences from the licence texts in folder, in a fixed
// order, without repeats and without any of the evaluation's sentences.
// Throws a ToolError when no text is there.
std::vector<std::string> FittingSentences(const std::string& folder, std::size_t limit);

// Where base-files puts the licence texts.
const char* DefaultLicenceFolder();

}  // namespace Tavora::Tool
