// The CMU phone set of the US English acoustic model (and of festival's US
// voices, in lower case) as espeak-ng's phoneme mnemonics, so that one
// phoneme-to-viseme map serves recognized and synthesized speech.
#pragma once

#include <string>

namespace Tavora::Tool {

// "AA" or "aa" -> "A:", ...; silence, noise and unknown phones -> "_".
std::string CmuToEspeak(const std::string& phone);

// The nearest CMU phone of an espeak-ng phoneme of any language: English
// phonemes by name, others by their letters (marks ignored). "" for
// pauses and markers without a sound of their own.
std::string EspeakToCmu(const std::string& phoneme);

}  // namespace Tavora::Tool
