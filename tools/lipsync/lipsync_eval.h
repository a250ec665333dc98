// The lip-sync evaluation: festival speaks sentences with known phone
// times, lip sync runs on its audio (with or without the transcript, or
// from the signal alone), and the visemes are scored against the phones.
#pragma once

#include <string>
#include <vector>

#include "lipsync/festival_corpus.h"
#include "lipsync/lip_rounding.h"
#include "lipsync/lipsync.h"
#include "lipsync/lipsync_score.h"
#include "visemes/viseme_map.h"

namespace Tavora::Tool {

enum class EvalMode { WithTranscript, WarpingOnly, WithoutTranscript, SignalOnly };

const char* EvalModeName(EvalMode mode);

struct UtteranceResult {
    LipsyncScore score;
    LipsyncMethod method = LipsyncMethod::NoSpeech;
    double seconds = 0;     // length of the audio
    double cpuSeconds = 0;  // lip sync's processor time
};

// Lip sync of one utterance scored against its phones, with the viseme
// map and the coarticulation that `lipsync` writes.
UtteranceResult EvaluateUtterance(const TruthUtterance& utterance, EvalMode mode, const VisemeMap& map);

// espeak-ng's own speech of a sentence (the voice `tavora say` uses),
// written to wav at fileRate (0: espeak-ng's own rate), with its phoneme
// events as the truth (stops from their closure on: StartAtClosures).
struct SyntheticUtterance {
    std::string text, wav;
    PhonemeTrack phonemes;
    double seconds = 0;
};
SyntheticUtterance SpeakWithEspeak(const std::string& text, const std::string& wav, int fileRate);

struct SyntheticResult {
    LipsyncScore score;  // frames and closures against the truth's visemes
    LipsyncMethod method = LipsyncMethod::NoSpeech;
    double seconds = 0, cpuSeconds = 0;
    // Aligned phoneme starts less the truth's, summed over those matched
    // in order by name (with a transcript only).
    double onsetOffset = 0;
    int onsets = 0;
};

// Lip sync of espeak-ng's speech scored against its own phoneme events:
// both turned into visemes by the same coarticulation rules.
SyntheticResult EvaluateSynthetic(const SyntheticUtterance& utterance, EvalMode mode, const VisemeMap& map);

// The vowels of a confusable pair that recognition (without the rounding
// choice) hears in an utterance, each with its features and whether most
// of its frames are of a rounded sound: the samples the lip-rounding
// model is fitted on.
std::vector<RoundingSample> RoundingSamples(const TruthUtterance& utterance);

// The visemes of a lip-sync result as the scorer reads them.
std::vector<VisemeStart> ResultVisemes(const LipsyncResult& result, const VisemeMap& map);

}  // namespace Tavora::Tool
