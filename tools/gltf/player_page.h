// The player page written beside a rig: index.html, its script, three.js,
// and player.json naming the .glb, the audio and the captions.
//
// Entry point for the commands that write a rig:
//   const PlayerCaptions captions = CaptionsFromSequence(session.Sequencer());
//   std::printf("%s\n", WritePlayerPage(folder, "demo.glb", "speech.wav", captions).c_str());
#pragma once

#include <string>
#include <vector>

#include "tavora/sequencer.h"

namespace Tavora::Tool {

struct Caption {
    double start = 0, end = 0;  // seconds
    std::string text;
};

struct PlayerCaptions {
    std::vector<Caption> sentence;  // what is said, clip by clip
    std::vector<Caption> visemes;   // the mouth shape of each moment
    double duration = 0;            // seconds; 0: the animation's length
};

// The text clips and the segments of a sequence (time unit: milliseconds);
// empty for a null sequencer.
PlayerCaptions CaptionsFromSequence(ISequencer* sequencer);

// Writes the page into folder (which holds glbName and, unless empty,
// audioName, both relative to it). Returns the lines for the user: what was
// written and how to open it. Throws a ToolError naming what failed.
std::string WritePlayerPage(const std::string& folder, const std::string& glbName, const std::string& audioName,
                            const PlayerCaptions& captions);

}  // namespace Tavora::Tool
