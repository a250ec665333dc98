// Forced alignment of a known phone sequence with PocketSphinx: the phones
// become a linear grammar (a pause may come before each word and at the
// end) that the decoder walks through the audio with the US English
// acoustic model, giving each phone its frames.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lipsync/sphinx_decoder.h"

namespace Tavora::Tool {

struct PhoneToAlign {
    std::string phone;        // CMU phone set in capitals
    bool pauseBefore = false;  // a pause may come before it (word starts)
};

class PhoneAligner {
public:
    // folder as for PhoneRecognizer. Throws a ToolError naming what is missing.
    explicit PhoneAligner(const std::string& folder);

    // Each phone's [start, end) frame in the samples (16 kHz), or nothing
    // when the decoder found no way through the grammar. fit, when given,
    // gets each phone's acoustic fit: its mean log-likelihood per frame
    // (natural log) below the best state's in the same frames, 0 at best.
    std::vector<std::pair<int, int>> Align(const std::vector<PhoneToAlign>& phones, const float* samples,
                                           std::size_t count, std::vector<double>* fit = nullptr);

private:
    SphinxDecoder decoder_;
    std::set<std::string> words_;  // the phones added to the dictionary
};

}  // namespace Tavora::Tool
