// One PocketSphinx decoder with the US English acoustic model: the model's
// files checked, the library's log silenced, an utterance of float samples
// decoded into its segments. The phone recognizer and the phone aligner
// each configure one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ps_decoder_s;
struct cmd_ln_s;

namespace Tavora::Tool {

struct SphinxSegment {
    std::string word;
    int startFrame = 0, endFrame = 0;  // 10 ms frames, end exclusive
    // Acoustic score in the decoder's log units, each frame's against the
    // best state of that frame (0 at best, more negative the worse fit).
    int acoustic = 0;
};

// Digital silence (runs of exact zeros, as synthetic voices and edited
// prompts have) gives frames of minus infinite energy on which the decoder
// finds no way through any grammar: a dither of up to two steps (-84 dB;
// one is not enough), the same on every run, keeps them finite without
// being heard. state carries the dither from one block to the next; each
// utterance starts from kDitherSeed.
inline constexpr std::uint32_t kDitherSeed = 0x9e3779b9u;
void AddDecoderDither(std::int16_t* pcm, std::size_t count, std::uint32_t& state);

class SphinxDecoder {
public:
    // folder holds en-us/ (the acoustic model) and whatever else files
    // (relative to folder) names; options are "-name", "value" pairs.
    // Throws a ToolError naming what is missing.
    SphinxDecoder(const std::string& folder, const std::vector<std::string>& files, std::vector<std::string> options);
    ~SphinxDecoder();
    SphinxDecoder(const SphinxDecoder&) = delete;
    SphinxDecoder& operator=(const SphinxDecoder&) = delete;

    ps_decoder_s* Get() { return decoder_; }
    // One utterance of 16 kHz samples in [-1, 1], with the active search.
    std::vector<SphinxSegment> Decode(const float* samples, std::size_t count);

private:
    cmd_ln_s* config_ = nullptr;
    ps_decoder_s* decoder_ = nullptr;
};

}  // namespace Tavora::Tool
