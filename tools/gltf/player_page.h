// The player page written beside a rig: index.html, its script, three.js,
// and player.json naming the .glb, the audio and the captions. And the
// landmark page written beside an imported head: landmarks.html, its
// script, three.js and landmarks-page.json with the mesh and the points.
//
// Entry point for the commands that write a rig:
//   const PlayerCaptions captions = CaptionsFromSequence(session.Sequencer());
//   std::printf("%s\n", WritePlayerPage(folder, "demo.glb", "speech.wav", captions).c_str());
#pragma once

#include <string>
#include <vector>

#include "common/vec.h"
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

// A named point of the landmark page, in the mesh file's coordinates.
struct PagePoint {
    std::string name;
    bool required = false;
    bool inside = false;  // a centre inside the mesh (an eyeball, the jaw's pivot), not a point of its surface
    V3 position;
};

struct LandmarkPage {
    std::string glb;  // the mesh in its file's coordinates, relative to the folder
    std::vector<PagePoint> points;
    bool guessed = false;  // the points were estimated, not read
    float confidence = 1;
    float eyeDepth = 1;  // the deepest an eyeball's centre lies below the surface, in file units
};

// Writes the landmark page into folder; returns the lines for the user.
// Throws a ToolError naming what failed.
std::string WriteLandmarkPage(const std::string& folder, const LandmarkPage& page);

}  // namespace Tavora::Tool
