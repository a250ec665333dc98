// The lip-sync evaluation: festival speaks sentences with known phone
// times, lip sync runs on its audio (with or without the transcript, or
// from the signal alone), and the visemes are scored against the phones.
#pragma once

#include <string>
#include <vector>

#include "lipsync/festival_corpus.h"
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

// The visemes of a lip-sync result as the scorer reads them.
std::vector<VisemeStart> ResultVisemes(const LipsyncResult& result, const VisemeMap& map);

}  // namespace Tavora::Tool
