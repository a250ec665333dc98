#include "phone_recognizer.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "tool_error.h"

#ifndef TAVORA_POCKETSPHINX_MODELDIR
#define TAVORA_POCKETSPHINX_MODELDIR "/usr/share/pocketsphinx/model"
#endif

namespace Tavora::Tool {

std::string DefaultAcousticModelFolder() { return std::string(TAVORA_POCKETSPHINX_MODELDIR) + "/en-us"; }

struct PhoneRecognizer::State {
    cmd_ln_t* config = nullptr;
    ps_decoder_t* decoder = nullptr;
    std::vector<int16> pcm;
};

PhoneRecognizer::PhoneRecognizer(const std::string& folder) : s_(new State) {
    namespace fs = std::filesystem;
    const fs::path root(folder);
    const std::string hmm = (root / "en-us").string(), phones = (root / "en-us-phone.lm.bin").string();
    std::error_code error;
    for (const std::string& needed : {(root / "en-us" / "mdef").string(), phones})
        if (!fs::is_regular_file(needed, error)) {
            delete s_;
            throw FileError(needed, "acoustic model missing (Debian package pocketsphinx-en-us)");
        }
    // Context-independent phones (an order of magnitude faster than
    // triphones, and as accurate for mouth shapes), wide beams, a light
    // phone language model; the log goes nowhere. Chosen on the
    // development sentences of the evaluation.
    s_->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-allphone", phones.c_str(),
                             "-allphone_ci", "yes", "-backtrace", "no", "-beam", "1e-20", "-pbeam", "1e-20", "-lw", "1.0",
                             "-remove_silence", "no", "-dither", "no", "-logfn", "/dev/null", nullptr);
    if (s_->config != nullptr) s_->decoder = ps_init(s_->config);
    if (s_->decoder == nullptr) {
        if (s_->config != nullptr) cmd_ln_free_r(s_->config);
        delete s_;
        throw FileError(folder, "PocketSphinx did not load the acoustic model");
    }
}

PhoneRecognizer::~PhoneRecognizer() {
    ps_free(s_->decoder);
    cmd_ln_free_r(s_->config);
    delete s_;
}

std::vector<RecognizedPhone> PhoneRecognizer::Recognize(const float* samples, std::size_t count) {
    s_->pcm.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        s_->pcm[i] = static_cast<int16>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    std::vector<RecognizedPhone> phones;
    if (ps_start_utt(s_->decoder) < 0) throw ToolError("PocketSphinx could not start an utterance");
    ps_process_raw(s_->decoder, s_->pcm.data(), s_->pcm.size(), FALSE, TRUE);
    ps_end_utt(s_->decoder);
    for (ps_seg_t* seg = ps_seg_iter(s_->decoder); seg != nullptr; seg = ps_seg_next(seg)) {
        RecognizedPhone p;
        const char* word = ps_seg_word(seg);
        p.phone = word != nullptr ? word : "SIL";
        // Fillers (+NSN+, +SPN+, +BREATH+ ...) are not speech sounds.
        if (p.phone.empty() || p.phone[0] == '+' || p.phone[0] == '<') p.phone = "SIL";
        ps_seg_frames(seg, &p.startFrame, &p.endFrame);
        ++p.endFrame;
        phones.push_back(p);
    }
    return phones;
}

}  // namespace Tavora::Tool
