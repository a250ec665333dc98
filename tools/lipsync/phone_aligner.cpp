#include "lipsync/phone_aligner.h"

#include <fsg_model.h>
#include <pocketsphinx.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

constexpr const char* kPause = "pau";
// The decoder keeps acoustic scores shifted down by 10 bits.
constexpr double kScoreScale = 1024;

std::string WordOf(const std::string& phone) {
    std::string word;
    for (char c : phone) word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

}  // namespace

// Beams so wide that nothing is pruned (the grammar is a single path, so
// the search stays small): with the narrower ones of before (1e-30, and
// even 1e-80) every hypothesis that reached the grammar's end was pruned
// on some sentences, of espeak-ng's own voice too, leaving no alignment at
// all. No fillers but the pauses the grammar allows.
PhoneAligner::PhoneAligner(const std::string& folder)
    : decoder_(folder, {}, {"-beam", "1e-200", "-pbeam", "1e-200", "-wbeam", "1e-200", "-fsgusefiller", "no",
                            "-bestpath", "no"}) {}

std::vector<std::pair<int, int>> PhoneAligner::Align(const std::vector<PhoneToAlign>& phones, const float* samples,
                                                      std::size_t count, std::vector<double>* fit) {
    std::vector<std::pair<int, int>> frames;
    if (fit != nullptr) fit->clear();
    if (phones.empty() || count == 0) return frames;
    // Every phone is a word of its own, spelled with itself.
    for (const PhoneToAlign& p : phones) {
        const std::string word = WordOf(p.phone);
        if (words_.insert(word).second && ps_add_word(decoder_.Get(), word.c_str(), p.phone.c_str(), TRUE) < 0)
            throw ToolError("PocketSphinx does not know the phone " + p.phone);
    }
    if (words_.insert(kPause).second) ps_add_word(decoder_.Get(), kPause, "SIL", TRUE);
    // The grammar: a chain of states, one step per phone, and an optional
    // pause (a pause word or an empty step) before word starts and at the end.
    int states = 1;
    for (const PhoneToAlign& p : phones) states += p.pauseBefore ? 2 : 1;
    ++states;
    fsg_model_t* fsg = fsg_model_init("align", ps_get_logmath(decoder_.Get()), 1.0f, states);
    const int pause = fsg_model_word_add(fsg, kPause);
    int state = 0;
    const auto optionalPause = [&] {
        fsg_model_trans_add(fsg, state, state + 1, 0, pause);
        fsg_model_null_trans_add(fsg, state, state + 1, 0);
        ++state;
    };
    for (const PhoneToAlign& p : phones) {
        if (p.pauseBefore) optionalPause();
        fsg_model_trans_add(fsg, state, state + 1, 0, fsg_model_word_add(fsg, WordOf(p.phone).c_str()));
        ++state;
    }
    optionalPause();
    fsg->start_state = 0;
    fsg->final_state = state;
    // Setting a search of the same name replaces the last grammar.
    const int set = ps_set_fsg(decoder_.Get(), "align", fsg);
    fsg_model_free(fsg);
    if (set < 0 || ps_set_search(decoder_.Get(), "align") < 0)
        throw ToolError("PocketSphinx rejected the alignment grammar");
    for (const SphinxSegment& seg : decoder_.Decode(samples, count)) {
        // Only the phones: not the pauses, nor the grammar's empty
        // transitions, which come back as segments too.
        if (seg.word == kPause || words_.count(seg.word) == 0) continue;
        frames.emplace_back(seg.startFrame, seg.endFrame);
        if (fit != nullptr)
            fit->push_back(logmath_log_to_ln(ps_get_logmath(decoder_.Get()), seg.acoustic) * kScoreScale /
                           std::max(1, seg.endFrame - seg.startFrame));
    }
    if (frames.size() != phones.size()) {
        frames.clear();
        if (fit != nullptr) fit->clear();
    }
    return frames;
}

}  // namespace Tavora::Tool

