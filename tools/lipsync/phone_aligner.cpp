#include "lipsync/phone_aligner.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "tool_error.h"

namespace Tavora::Tool {

namespace {

constexpr const char* kPause = "pau";

std::string WordOf(const std::string& phone) {
    std::string word;
    for (char c : phone) word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

}  // namespace

// Wide beams (the grammar is a single path; narrower ones lost accuracy
// on the development sentences, wider ones only time), no fillers but the
// pauses the grammar allows.
PhoneAligner::PhoneAligner(const std::string& folder)
    : decoder_(folder, {}, {"-beam", "1e-30", "-pbeam", "1e-30", "-wbeam", "1e-20", "-fsgusefiller", "no",
                            "-bestpath", "no"}) {}

std::vector<std::pair<int, int>> PhoneAligner::Align(const std::vector<PhoneToAlign>& phones, const float* samples,
                                                      std::size_t count) {
    std::vector<std::pair<int, int>> frames;
    if (phones.empty() || count == 0) return frames;
    // Every phone is a word of its own, spelled with itself.
    std::string grammar = "#JSGF V1.0;\ngrammar align;\npublic <utterance> =";
    for (const PhoneToAlign& p : phones) {
        const std::string word = WordOf(p.phone);
        if (words_.insert(word).second && ps_add_word(decoder_.Get(), word.c_str(), p.phone.c_str(), TRUE) < 0)
            throw ToolError("PocketSphinx does not know the phone " + p.phone);
        if (p.pauseBefore) grammar += std::string(" [") + kPause + "]";
        grammar += " " + word;
    }
    if (words_.insert(kPause).second) ps_add_word(decoder_.Get(), kPause, "SIL", TRUE);
    grammar += std::string(" [") + kPause + "];\n";
    // Setting a search of the same name replaces the last grammar.
    const std::string name = "align";
    if (ps_set_jsgf_string(decoder_.Get(), name.c_str(), grammar.c_str()) < 0 || ps_set_search(decoder_.Get(), name.c_str()) < 0)
        throw ToolError("PocketSphinx rejected the alignment grammar");
    for (const SphinxSegment& seg : decoder_.Decode(samples, count)) {
        // Only the phones: not the pauses, nor the grammar's empty
        // transitions, which come back as segments too.
        if (seg.word == kPause || words_.count(seg.word) == 0) continue;
        frames.emplace_back(seg.startFrame, seg.endFrame);
    }
    if (frames.size() != phones.size()) frames.clear();
    return frames;
}

}  // namespace Tavora::Tool
