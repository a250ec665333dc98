// tavora say: text to a speaking head with sound. Synthesizes the speech,
// times its visemes, writes the sequence, plays it on a head through the
// engine and writes the pictures, the video with the sound and the glTF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sequence_bytes.h"
#include "speech/espeak_synth.h"
#include "vec.h"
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
    std::uint32_t seed = 0;
};

// The speech and what is built from it, before the engine plays it.
struct SpeechPlan {
    Speech speech;
    std::vector<VisemeSpan> spans;
    SequenceDesc sequence;
};

// Synthesis and sequence building: the part of `say` that does not need
// a head. Throws a ToolError on bad input.
SpeechPlan PlanSpeech(const std::string& text, const std::string& voice, int rate, const VisemeMap& map,
                      std::uint32_t seed);

// Runs the whole command and prints what it wrote and the time spent in
// each stage. Throws a ToolError naming the input at fault.
void RunSay(const SayOptions& options);

// Prints espeak-ng's voices, one a line.
void PrintVoices();

}  // namespace Tavora::Tool
