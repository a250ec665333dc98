// tavora say: text to a speaking head with sound. Synthesizes the speech,
// times its visemes, writes the sequence, plays it on a head through the
// engine and writes the pictures, the video with the sound and the glTF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "authoring/sequence_desc.h"
#include "common/text_check.h"
#include "common/vec.h"
#include "render/face_camera.h"
#include "speech/espeak_synth.h"
#include "visemes/coarticulation.h"
#include "visemes/viseme_map.h"

namespace Tavora::Tool {

struct SayOptions {
    std::string text, textFile;  // one of them
    std::string voice = "en-us";
    int rate = kDefaultRate;
    std::string model, tree;  // both or neither (the demo head)
    std::string visemes;      // mapping file, or "" for the built-in map
    std::string cues;         // extra cue file (.json or .tsv), or ""
    std::string out;
    std::optional<V3> lookAt;
    float fps = 30;
    int size = 512;
    CameraChoice camera;
    std::uint32_t seed = 0;
    std::size_t maxChars = kDefaultMaxChars;
};

// The speech and what is built from it, before the engine plays it.
struct SpeechPlan {
    Speech speech;
    std::vector<VisemeSpan> spans;
    Authoring::SequenceDesc sequence;
};

// Synthesis and sequence building: the part of `say` that does not need
// a head. Throws a ToolError on bad input.
SpeechPlan PlanSpeech(const std::string& text, const std::string& voice, int rate, const VisemeMap& map,
                      std::uint32_t seed);

// The text given on the command line or read from file (one of them),
// checked before any work: well-formed UTF-8, no control characters but
// tab and line ends, at most maxChars characters (a file is read no
// further than that can take). Throws a ToolError naming the file, or "the
// text", and the byte offset of a bad byte; also when both or neither are
// given, or the text is empty. Returns the text without the blanks and
// line ends around it.
std::string ReadText(const std::string& argument, const std::string& file, std::size_t maxChars);

// Every expression the map plays must be in the tree; gestures the tree
// lacks are left out of the map. Returns the gestures left out. Throws a
// ToolError naming the map (mapName when mapFromFile) and the expression.
std::vector<std::string> CheckExpressions(VisemeMap& map, const std::string& treePath, bool mapFromFile,
                                          const std::string& mapName);
// The same against the demo head's library, before any file of it is written.
std::vector<std::string> CheckDemoExpressions(VisemeMap& map, bool mapFromFile, const std::string& mapName);

// DIR must be a folder we can write into; found out before any work.
void PrepareOut(const std::string& out);

// What RenderSpeech wrote into its folder.
struct SpeechRender {
    std::string frames, sheet, glb, mp4;  // mp4: the path, or why there is none ("no MP4: ...")
    std::string glbLines, pageLines;      // what the rig writer and the player page report
    std::size_t frameCount = 0, keyFrames = 0;
    int eyes = 0, workers = 0;  // eyes tracked, threads that drew the frames
    // Engine time; drawing: the rest of the frame loop, the drawing that
    // did not overlap the engine; encoding: ffmpeg.
    double engineSeconds = 0, drawingSeconds = 0, encodingSeconds = 0;
};

// Plays the sequence on the head through the engine and writes into out:
// frames/ (PNG), contact-sheet.png, speech.glb (the rig) with its player
// page playing wav (which lies in out), and speech.mp4 with the sound of wav.
SpeechRender RenderSpeech(const std::string& model, const std::string& tree, const std::string& sequencePath,
                          const std::string& wav, const std::string& out, float fps, int size,
                          const CameraChoice& camera, std::optional<V3> lookAt);

// Runs the whole command and prints what it wrote and the time spent in
// each stage. Throws a ToolError naming the input at fault.
void RunSay(const SayOptions& options);

// Prints espeak-ng's voices, one a line.
void PrintVoices();

}  // namespace Tavora::Tool
