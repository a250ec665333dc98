// The demo performance: a spoken sentence with its visemes, blinks, head
// movement and an eye-tracking weight. Times are milliseconds.
#pragma once

#include "authoring/sequence_desc.h"

namespace Tavora::Tool {

inline constexpr const char* kDemoSentence = "Hello! I am the Tavora demo head. Look at my eyes, they follow you.";

Authoring::SequenceDesc BuildDemoSequence();

}  // namespace Tavora::Tool
