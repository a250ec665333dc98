#include "lipsync/phone_recognizer.h"

#include <exception>
#include <filesystem>

#ifndef TAVORA_POCKETSPHINX_MODELDIR
#define TAVORA_POCKETSPHINX_MODELDIR "/usr/share/pocketsphinx/model"
#endif

namespace Tavora::Tool {

std::string DefaultAcousticModelFolder() { return std::string(TAVORA_POCKETSPHINX_MODELDIR) + "/en-us"; }

// Context-independent phones (an order of magnitude faster than triphones,
// and as accurate for mouth shapes), wide beams, a light phone language
// model: chosen on the development sentences of the evaluation.
PhoneRecognizer::PhoneRecognizer(const std::string& folder)
    : decoder_(folder, {"en-us-phone.lm.bin"},
               {"-allphone", (std::filesystem::path(folder) / "en-us-phone.lm.bin").string(), "-allphone_ci", "yes",
                "-backtrace", "no", "-beam", "1e-20", "-pbeam", "1e-20", "-lw", "1.0"}) {}

// The all-phone search keeps the last utterance's segments until the next
// one and never frees them itself: an empty utterance takes their place.
PhoneRecognizer::~PhoneRecognizer() {
    try {
        decoder_.Decode(nullptr, 0);
    } catch (const std::exception&) {
    }
}

std::vector<RecognizedPhone> PhoneRecognizer::Recognize(const float* samples, std::size_t count) {
    std::vector<RecognizedPhone> phones;
    for (const SphinxSegment& s : decoder_.Decode(samples, count)) {
        RecognizedPhone p;
        // Fillers (+NSN+, +SPN+, +BREATH+ ...) are not speech sounds.
        p.phone = s.word.empty() || s.word[0] == '+' || s.word[0] == '<' ? "SIL" : s.word;
        p.startFrame = s.startFrame;
        p.endFrame = s.endFrame;
        phones.push_back(p);
    }
    return phones;
}

}  // namespace Tavora::Tool
