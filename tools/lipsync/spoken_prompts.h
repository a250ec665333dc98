// The real-speech part of the lip-sync evaluation: Debian's
// asterisk-core-sounds-en-wav, some hundreds of telephone prompts spoken
// by a professional voice at 8 kHz, with their transcripts. There are no
// phone times to score against, so the figures are what the transcripts
// and the words' pronunciations tell: whether the transcript was used,
// how many lip closures the cues show against those the words have, and
// whether the cues reach the end of the voiced audio.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lipsync/lipsync.h"
#include "visemes/viseme_map.h"

namespace Tavora::Tool {

struct SpokenPrompt {
    std::string name, text, wav;  // name as in the transcripts ("demo-congrats", "digits/1")
};

// Where Debian puts the prompts and their transcripts.
std::string DefaultPromptFolder();
std::string DefaultPromptTranscripts();

// The prompts with a transcript of words (not "[a beep tone]") and a WAV
// file in folder. transcripts is "name: text" lines, plain or gzipped.
// Throws a ToolError naming what is missing.
std::vector<SpokenPrompt> LoadPrompts(const std::string& folder, const std::string& transcripts);

// The fixed split: a prompt is held out (scored, never tuned on) when the
// FNV-1a hash of its name is divisible by three; the rest is the
// development part.
bool IsHeldOut(const std::string& name);

// PocketSphinx's pronunciation dictionary (the first pronunciation of each word).
class Pronunciations {
public:
    // Throws a ToolError when the file cannot be read.
    explicit Pronunciations(const std::string& path);
    // The lip closures the words of text have: runs of P, B and M in
    // their phones, words joined; -1 when a word is not in the dictionary.
    int Closures(const std::string& text) const;

private:
    std::map<std::string, std::vector<std::string>> words_;
};

struct PromptScore {
    bool aligned = false;      // the transcript was used
    double fitted = 0;         // share of the recording's time aligned to it
    int closures = 0;          // runs of the closed-lips viseme in the cues
    std::vector<std::pair<double, double>> closureTimes;  // their starts and ends
    double cuesEnd = 0;        // end of the last cue that is not rest
    double voicedEnd = 0;      // end of the last voiced frame within 30 dB of the loudest
    int voicedFrames = 0;      // voiced frames within 30 dB of the loudest
    int restFrames = 0;        // those of them whose cue is rest
    double seconds = 0, cpuSeconds = 0;
    bool ReachesEnd() const { return cuesEnd >= voicedEnd - 0.1; }
    // The closures that come within 50 ms of none of those of other (the
    // same prompt aligned to its transcript).
    int ClosuresNotIn(const PromptScore& other) const;
};

// Lip sync of a prompt (with its transcript or without), scored.
PromptScore EvaluatePrompt(const std::string& wav, const std::string& text, const VisemeMap& map);

}  // namespace Tavora::Tool
