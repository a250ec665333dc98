#include "lipsync/phone_aligner.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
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

struct PhoneAligner::State {
    cmd_ln_t* config = nullptr;
    ps_decoder_t* decoder = nullptr;
    std::set<std::string> words;
    std::vector<int16> pcm;
};

PhoneAligner::PhoneAligner(const std::string& folder) : s_(new State) {
    namespace fs = std::filesystem;
    const fs::path root(folder);
    const std::string hmm = (root / "en-us").string();
    std::error_code error;
    if (!fs::is_regular_file(root / "en-us" / "mdef", error)) {
        delete s_;
        throw FileError((root / "en-us" / "mdef").string(), "acoustic model missing (Debian package pocketsphinx-en-us)");
    }
    // Wide beams (the grammar is a single path; narrower ones lost
    // accuracy on the development sentences, wider ones only time), no
    // fillers but the pauses the grammar allows; the log goes nowhere.
    s_->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-beam", "1e-30", "-pbeam", "1e-30",
                             "-fsgusefiller", "no", "-wbeam", "1e-20", "-bestpath", "no", "-remove_silence", "no", "-dither", "no",
                             "-logfn", "/dev/null", nullptr);
    if (s_->config != nullptr) s_->decoder = ps_init(s_->config);
    if (s_->decoder == nullptr) {
        if (s_->config != nullptr) cmd_ln_free_r(s_->config);
        delete s_;
        throw FileError(folder, "PocketSphinx did not load the acoustic model");
    }
}

PhoneAligner::~PhoneAligner() {
    ps_free(s_->decoder);
    cmd_ln_free_r(s_->config);
    delete s_;
}

std::vector<std::pair<int, int>> PhoneAligner::Align(const std::vector<PhoneToAlign>& phones, const float* samples,
                                                      std::size_t count) {
    std::vector<std::pair<int, int>> frames;
    if (phones.empty() || count == 0) return frames;
    // Every phone is a word of its own, spelled with itself.
    std::string grammar = "#JSGF V1.0;\ngrammar align;\npublic <utterance> =";
    for (const PhoneToAlign& p : phones) {
        const std::string word = WordOf(p.phone);
        if (s_->words.insert(word).second && ps_add_word(s_->decoder, word.c_str(), p.phone.c_str(), TRUE) < 0)
            throw ToolError("PocketSphinx does not know the phone " + p.phone);
        if (p.pauseBefore) grammar += std::string(" [") + kPause + "]";
        grammar += " " + word;
    }
    if (s_->words.insert(kPause).second) ps_add_word(s_->decoder, kPause, "SIL", TRUE);
    grammar += std::string(" [") + kPause + "];\n";
    // Setting a search of the same name replaces the last grammar.
    const std::string name = "align";
    if (ps_set_jsgf_string(s_->decoder, name.c_str(), grammar.c_str()) < 0 || ps_set_search(s_->decoder, name.c_str()) < 0)
        throw ToolError("PocketSphinx rejected the alignment grammar");
    s_->pcm.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        s_->pcm[i] = static_cast<int16>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    if (ps_start_utt(s_->decoder) >= 0) {
        ps_process_raw(s_->decoder, s_->pcm.data(), s_->pcm.size(), FALSE, TRUE);
        ps_end_utt(s_->decoder);
        for (ps_seg_t* seg = ps_seg_iter(s_->decoder); seg != nullptr; seg = ps_seg_next(seg)) {
            const char* word = ps_seg_word(seg);
            // Only the phones: not the pauses, nor the grammar's empty
            // transitions, which come back as segments too.
            if (word == nullptr || word == std::string(kPause) || s_->words.count(word) == 0) continue;
            int start = 0, end = 0;
            ps_seg_frames(seg, &start, &end);
            frames.emplace_back(start, end + 1);
        }
    }
    if (frames.size() != phones.size()) frames.clear();
    return frames;
}

}  // namespace Tavora::Tool
