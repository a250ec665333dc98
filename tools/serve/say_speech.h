// "Say" of the live page: the text spoken with espeak-ng and the frames of
// its visemes, timed as `tavora say` times them (phonemes to visemes,
// coarticulation), at fps.
#pragma once

#include <string>

#include "serve/serve_work.h"

namespace Tavora::Tool {

// Throws a ToolError as Synthesize does.
SpokenText SpeakText(const std::string& text, const std::string& voice, double fps);

}  // namespace Tavora::Tool
