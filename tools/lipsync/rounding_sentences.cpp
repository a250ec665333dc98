#include "lipsync/rounding_sentences.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include "common/tool_error.h"
#include "lipsync/eval_sentences.h"

namespace Tavora::Tool {

namespace {

constexpr std::size_t kMinWords = 5, kMaxWords = 20;

// A word of letters, apostrophes and hyphens that festival reads as it
// is written.
bool PlainWord(const std::string& word) {
    if (word.empty() || !std::isalpha(static_cast<unsigned char>(word[0]))) return false;
    return std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) || c == '\'' || c == '-';
    });
}

// The words of a clause, none when any is not plain. Quotes and
// brackets count as spaces.
std::vector<std::string> ClauseWords(std::string text) {
    for (char& c : text)
        if (c == '"' || c == '(' || c == ')') c = ' ';
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        if (!PlainWord(word)) return {};
        words.push_back(word);
    }
    return words;
}

// A sentence's clauses (cut at commas) joined into pieces of at most
// kMaxWords; pieces shorter than kMinWords, or with a clause that is not
// prose, are left out.
void AddPieces(const std::string& sentence, std::vector<std::string>& out) {
    std::vector<std::vector<std::string>> clauses;
    std::istringstream in(sentence);
    for (std::string clause; std::getline(in, clause, ',');) clauses.push_back(ClauseWords(clause));
    std::vector<std::string> piece;
    const auto flush = [&] {
        if (piece.size() >= kMinWords) {
            std::string text;
            for (const std::string& w : piece) text += (text.empty() ? "" : " ") + w;
            out.push_back(text + ".");
        }
        piece.clear();
    };
    for (const std::vector<std::string>& words : clauses) {
        if (words.empty() || piece.size() + words.size() > kMaxWords) flush();
        if (words.size() <= kMaxWords) piece.insert(piece.end(), words.begin(), words.end());
    }
    flush();
}

}  // namespace

std::vector<std::string> ProseSentences(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (const char c : text) {
        if (c != '.' && c != '?' && c != '!' && c != ';' && c != ':') {
            current += c;
            continue;
        }
        AddPieces(current, out);
        current.clear();
    }
    AddPieces(current, out);
    return out;
}

const char* DefaultLicenceFolder() { return "/usr/share/common-licenses"; }

std::vector<std::string> FittingSentences(const std::string& folder, std::size_t limit) {
    // Prose licences first; the GNU ones share much of their text.
    static const char* const kTexts[] = {"GPL-3", "Apache-2.0", "MPL-2.0", "GFDL-1.3", "Artistic", "LGPL-2.1", "GPL-2"};
    std::set<std::string> seen;
    for (const auto* set : {&DevelopmentSentences(), &EvaluationSentences()}) seen.insert(set->begin(), set->end());
    std::vector<std::string> out;
    for (const char* name : kTexts) {
        std::ifstream in(folder + "/" + name);
        if (!in) continue;
        std::ostringstream text;
        text << in.rdbuf();
        for (std::string& s : ProseSentences(text.str()))
            if (out.size() < limit && seen.insert(s).second) out.push_back(std::move(s));
    }
    if (out.empty()) throw FileError(folder, "no licence texts to take sentences from (Debian package base-files)");
    return out;
}

}  // namespace Tavora::Tool
