// The demo head's files with the demo sentence spoken through the speech
// pipeline: espeak-ng says it, its phonemes become the performance, and
// the sound goes beside them for the video and the page.
#pragma once

#include <cstddef>
#include <string>

#include "demo/demo_files.h"

namespace Tavora::Tool {

struct SpokenDemo {
    DemoPaths paths;
    std::string wav;  // demo.wav: the sentence with the performance's lead and tail of silence
    double seconds = 0;
    std::size_t phonemes = 0;
};

// Writes the head's model, faces and library, demo.sequence built from the
// sentence as the synthesizer says it now, and demo.wav. Throws a
// ToolError naming what failed.
SpokenDemo WriteSpokenDemoFiles(const std::string& folder);

}  // namespace Tavora::Tool
