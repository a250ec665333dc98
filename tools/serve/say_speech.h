// "Say" of the live page: the text spoken with espeak-ng and the frames of
// its visemes, timed as `tavora say` times them (phonemes to visemes,
// coarticulation), at fps, as the live stream's frames are written, with
// blink and head motion by the live stream's rules (live/live_gestures).
#pragma once

#include <string>

#include "serve/serve_work.h"
#include "speech/espeak_synth.h"

namespace Tavora::Tool {

// Throws a ToolError as Synthesize does.
SpokenText SpeakText(const std::string& text, const std::string& voice, double fps);

// The sound and frames of speech already synthesized.
SpokenText SpeechFrames(Speech speech, double fps);

}  // namespace Tavora::Tool
