// What `tavora say` and the Python package's say do alike, in one order:
// the text and mapping checks, the speech (the caller decides where its
// sound goes), the head's expressions, the stops moved back to their
// closures, the visemes with their coarticulation, the sequence and the
// cues.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "authoring/sequence_desc.h"
#include "common/text_check.h"
#include "speech/espeak_synth.h"
#include "visemes/coarticulation.h"
#include "visemes/viseme_map.h"

namespace Tavora::Tool {

// What is timed from a speech: the sequence's spans, the cue files' spans
// (brief silences at the ends merged) and the sequence.
struct SpeechTiming {
    std::vector<VisemeSpan> spans, cues;
    Authoring::SequenceDesc sequence;
};

// Moves the speech's stops back to their closures (StartAtClosures), so
// that the lips close while the stop is silent, then times its visemes
// and builds the sequence of text with them.
SpeechTiming TimeSpeech(const std::string& text, Speech& speech, const VisemeMap& map, std::uint32_t seed);

struct SayInput {
    std::string text, textFile;  // one of them (ReadText)
    std::size_t maxChars = kDefaultMaxChars;
    std::string visemes;      // a mapping file, or "" for the built-in map
    std::string model, tree;  // the head's files when given: each must be a file
    std::uint32_t seed = 0;
};

struct SayHooks {
    // Speaks the checked text, its sound kept or sent on as the caller
    // wants; called once the inputs are checked.
    std::function<Speech(const std::string& text)> speak;
    // Makes the files of the head that plays the speech (the demo head's
    // when no tree is given), once the speech is made; optional. The map
    // was checked against the head's library before anything was made.
    std::function<void()> head;
};

struct ComposedSay {
    std::string text;                     // as spoken
    Speech speech;                        // stops from their closures on
    std::vector<std::string> dropped;     // gestures the tree lacks, left out of the map
    SpeechTiming timing;
    std::vector<unsigned char> sequence;  // timing.sequence encoded, which is then empty
    double sequenceSeconds = 0;           // spent on the timing and the encoding
};

// Throws a ToolError naming the input at fault: the text, the mapping
// file, a head file that is missing, what speak throws, a speech without
// sound, a viseme expression the tree lacks.
ComposedSay ComposeSay(const SayInput& input, const SayHooks& hooks);

}  // namespace Tavora::Tool
