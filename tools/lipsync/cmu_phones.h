// The CMU phone set of the US English acoustic model (and of festival's US
// voices, in lower case) as espeak-ng's phoneme mnemonics, so that one
// phoneme-to-viseme map serves recognized and synthesized speech.
#pragma once

#include <string>

namespace Tavora::Tool {

// "AA" or "aa" -> "A:", ...; silence, noise and unknown phones -> "_".
std::string CmuToEspeak(const std::string& phone);

}  // namespace Tavora::Tool
