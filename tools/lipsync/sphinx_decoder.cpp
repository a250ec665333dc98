/*
 * Sets up a PocketSphinx decoder from a checked model folder and turns float samples into timed,
 * scored segments. Each utterance is converted to 16-bit PCM, dithered from the same seed, run
 * through whichever search is active and read back as segments. The search comes from the options
 * or is set by the owner through Get() before Decode, and the decoder and its configuration are
 * released together.
 */
#include "lipsync/sphinx_decoder.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "common/tool_error.h"
#include "lipsync/audio_input.h"

namespace Tavora::Tool {

// Adds a pseudo-random step of -2 to 2 to each sample, clamped so that a full-scale one does not
// wrap round. A caller that feeds blocks must pass the same state on, or the sequence starts again
// at each block.
void AddDecoderDither(std::int16_t* pcm, std::size_t count, std::uint32_t& state) {
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        const int step = static_cast<int>((state >> 16) % 5) - 2;
        pcm[i] = static_cast<std::int16_t>(std::clamp(pcm[i] + step, -32768, 32767));
    }
}

SphinxDecoder::SphinxDecoder(const std::string& folder, const std::vector<std::string>& files,
                             std::vector<std::string> options) {
    namespace fs = std::filesystem;
    const fs::path root(folder);
    // The mdef file stands for the whole acoustic model in this check; a model that is otherwise
    // incomplete shows up when ps_init fails.
    std::vector<std::string> needed{(root / "en-us" / "mdef").string()};
    for (const std::string& f : files) needed.push_back((root / f).string());
    std::error_code error;
    if (!fs::is_directory(root, error)) throw FileError(folder, "acoustic model missing: no such folder (Debian package pocketsphinx-en-us)");
    for (const std::string& path : needed)
        if (!fs::is_regular_file(path, error))
            throw FileError(folder, "acoustic model missing: the folder has no " +
                                        fs::relative(path, root, error).generic_string() +
                                        " (Debian package pocketsphinx-en-us)");
    // No dither (results repeat), every frame kept, the log goes nowhere.
    const std::string hmm = (root / "en-us").string();
    for (const char* o : {"-hmm", hmm.c_str(), "-remove_silence", "no", "-dither", "no", "-logfn", "/dev/null"})
        options.emplace_back(o);
    std::vector<char*> argv;
    // The pointers lead into the strings of options, so they are taken after the last option is
    // appended: growing the vector could move the strings.
    for (std::string& o : options) argv.push_back(o.data());
    config_ = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(argv.size()), argv.data(), TRUE);
    if (config_ != nullptr) decoder_ = ps_init(config_);
    if (decoder_ == nullptr) {
        // The destructor does not run when the constructor throws, so the configuration is freed
        // here.
        if (config_ != nullptr) cmd_ln_free_r(config_);
        throw FileError(folder, "PocketSphinx did not load the acoustic model");
    }
}

SphinxDecoder::~SphinxDecoder() {
    ps_free(decoder_);
    cmd_ln_free_r(config_);
}

std::vector<SphinxSegment> SphinxDecoder::Decode(const float* samples, std::size_t count) {
    std::vector<std::int16_t> pcm = ToPcm16(samples, count);
    std::uint32_t dither = kDitherSeed;
    AddDecoderDither(pcm.data(), pcm.size(), dither);
    std::vector<SphinxSegment> segments;
    if (ps_start_utt(decoder_) < 0) throw ToolError("PocketSphinx could not start an utterance");
    // The last argument says that this is the whole utterance, not one block of several.
    ps_process_raw(decoder_, pcm.data(), pcm.size(), FALSE, TRUE);
    ps_end_utt(decoder_);
    // Read after ps_end_utt, when the result is final. When the search found nothing the iterator
    // is null and the list stays empty.
    for (ps_seg_t* seg = ps_seg_iter(decoder_); seg != nullptr; seg = ps_seg_next(seg)) {
        SphinxSegment s;
        const char* word = ps_seg_word(seg);
        s.word = word != nullptr ? word : "";
        ps_seg_frames(seg, &s.startFrame, &s.endFrame);
        int32 acoustic = 0, language = 0, backoff = 0;
        ps_seg_prob(seg, &acoustic, &language, &backoff);
        s.acoustic = acoustic;
        // The library's end frame is inclusive: 0 to 9 becomes [0, 10), so that end less start is
        // the length.
        ++s.endFrame;
        segments.push_back(s);
    }
    return segments;
}

}  // namespace Tavora::Tool
