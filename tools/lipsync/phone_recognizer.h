// Phone recognition with PocketSphinx: its all-phone search with the US
// English acoustic model and phone language model. Each utterance (the
// caller keeps them to tens of seconds, so the search stays small)
// returns the phones with their frames.
#pragma once

#include <string>
#include <vector>

#include "lipsync/sphinx_decoder.h"

namespace Tavora::Tool {

struct RecognizedPhone {
    std::string phone;   // CMU phone set in capitals ("AA", "P", ...); "SIL" for silence and noise
    int startFrame = 0;  // frames of 10 ms from the start of the utterance
    int endFrame = 0;    // exclusive
};

// Where Debian's pocketsphinx-en-us puts the model.
std::string DefaultAcousticModelFolder();

class PhoneRecognizer {
public:
    // folder holds en-us/ (the acoustic model) and en-us-phone.lm.bin.
    // Throws a ToolError naming what is missing.
    explicit PhoneRecognizer(const std::string& folder);
    ~PhoneRecognizer();
    PhoneRecognizer(const PhoneRecognizer&) = delete;
    PhoneRecognizer& operator=(const PhoneRecognizer&) = delete;

    // One utterance of 16 kHz samples.
    std::vector<RecognizedPhone> Recognize(const float* samples, std::size_t count);
    // The decoder, for recognition over a stream as it arrives.
    SphinxDecoder& Decoder() { return decoder_; }

private:
    SphinxDecoder decoder_;
};

}  // namespace Tavora::Tool
