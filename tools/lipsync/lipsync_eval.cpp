/*
 * Runs Lipsync on an utterance whose phones are known and scores what comes out. EvaluateUtterance
 * turns the mode into options, ResultVisemes turns the phonemes into viseme starts, and
 * ScoreVisemes compares these with the true phones.
 */
#include "lipsync/lipsync_eval.h"

#include <ctime>

#include "visemes/coarticulation.h"

namespace Tavora::Tool {

const char* EvalModeName(EvalMode mode) {
    switch (mode) {
        case EvalMode::WithTranscript: return "with transcript";
        case EvalMode::WarpingOnly: return "transcript, DTW only";
        case EvalMode::WithoutTranscript: return "without transcript";
        case EvalMode::SignalOnly: return "signal only";
    }
    return "";
}

std::vector<VisemeStart> ResultVisemes(const LipsyncResult& result, const VisemeMap& map) {
    std::vector<VisemeStart> cues;
    // A span's end is not kept, as the scorer lets each viseme last until the next start.
    for (const VisemeSpan& span : TimeVisemes(result.phonemes, map, result.seconds)) cues.push_back({span.start, span.viseme});
    return cues;
}

UtteranceResult EvaluateUtterance(const TruthUtterance& u, EvalMode mode, const VisemeMap& map) {
    LipsyncOptions options;
    // The voice stays at its English default, so a run without text uses recognition unless the
    // mode turns it off.
    if (mode == EvalMode::WithTranscript || mode == EvalMode::WarpingOnly) options.text = u.text;
    options.acousticAlignment = mode != EvalMode::WarpingOnly;
    options.recognize = mode != EvalMode::SignalOnly;
    const std::clock_t start = std::clock();
    const LipsyncResult result = Lipsync(u.wav, options);
    const std::vector<VisemeStart> cues = ResultVisemes(result, map);
    UtteranceResult r;
    // Taken before scoring, so it covers lip sync and viseme timing but not the comparison.
    r.cpuSeconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    r.score = ScoreVisemes(u.phones, cues);
    // A transcript mode can still fall back, so the method really used is recorded.
    r.method = result.method;
    r.seconds = result.seconds;
    return r;
}

}  // namespace Tavora::Tool
