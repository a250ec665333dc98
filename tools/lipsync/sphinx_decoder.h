// One PocketSphinx decoder with the US English acoustic model: the model's
// files checked, the library's log silenced, an utterance of float samples
// decoded into its segments. The phone recognizer and the phone aligner
// each configure one.
#pragma once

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
