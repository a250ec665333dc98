// tavora_eval_live: the live part of the lip-sync evaluation. festival
// speaks the sentences of a set with each of its two US English voices;
// every recording goes through the offline lip sync without its
// transcript and through live sessions fed in 10 ms chunks, at each
// lookahead: each recording in a stream of its own (which starts cold),
// and all of a voice's recordings in one stream; both are scored against
// festival's phones. The offline cues are also scored as frames at the
// live frame rate show them, which is what the live frames can match. Also prints how
// far the stream had run past each frame when it came out (in audio time).
//
//   tavora_eval_live [--set evaluation|development] [--fps N] [--lookahead MS] [--check]
//
// --check exits with 1 when the live coarse figure at the default
// lookahead falls more than 0.05 below the offline one for a voice.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/tool_error.h"
#include "lipsync/audio_input.h"
#include "lipsync/eval_sentences.h"
#include "lipsync/lipsync_eval.h"
#include "live/live_eval.h"

using namespace Tavora::Tool;

namespace {

const std::vector<double> kLookaheads{0.04, 0.08, 0.15, 0.3};

double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// The offline cues as frames at fps show them: each frame the viseme at
// its time, from halfway to the frame before (as FrameVisemes reads live
// frames).
std::vector<VisemeStart> SampledAtFrames(const std::vector<VisemeStart>& cues, double seconds, double fps) {
    std::vector<VisemeStart> frames;
    std::size_t at = 0;
    for (int k = 0; k / fps < seconds; ++k) {
        const double t = k / fps;
        while (at + 1 < cues.size() && cues[at + 1].start <= t) ++at;
        const std::string viseme = cues.empty() || cues[at].start > t ? "sil" : cues[at].viseme;
        if (frames.empty() || frames.back().viseme != viseme) frames.push_back({std::max(0.0, t - 0.5 / fps), viseme});
    }
    return frames;
}

struct LiveFigures {
    LipsyncScore score;
    std::vector<double> lags;
};

// Each recording in a session of its own, as a stream that starts with it.
LiveFigures EachAlone(const std::vector<TruthUtterance>& utterances, const LiveOptions& options) {
    LiveFigures figures;
    for (const TruthUtterance& u : utterances) {
        const std::vector<float> audio = ReadAllAudio(u.wav);
        const LiveRun run = RunLive(ToPcm16(audio.data(), audio.size()), options, kSpeechRate / 100);
        figures.score.Add(ScoreVisemes(u.phones, FrameVisemes(run.frames, options.fps)));
        figures.lags.insert(figures.lags.end(), run.lags.begin(), run.lags.end());
    }
    return figures;
}

// The recordings one after the other in one stream, as a speaker goes on
// talking; each scored on its own frames.
LiveFigures OneStream(const std::vector<TruthUtterance>& utterances, const LiveOptions& options) {
    std::vector<std::int16_t> stream;
    std::vector<double> starts;
    for (const TruthUtterance& u : utterances) {
        starts.push_back(static_cast<double>(stream.size()) / kSpeechRate);
        const std::vector<float> audio = ReadAllAudio(u.wav);
        const std::vector<std::int16_t> pcm = ToPcm16(audio.data(), audio.size());
        stream.insert(stream.end(), pcm.begin(), pcm.end());
    }
    starts.push_back(static_cast<double>(stream.size()) / kSpeechRate);
    LiveFigures figures;
    LiveRun run = RunLive(stream, options, kSpeechRate / 100);
    figures.lags = run.lags;
    for (std::size_t i = 0; i < utterances.size(); ++i) {
        std::vector<LiveFrame> own;
        for (LiveFrame f : run.frames)
            if (f.time >= starts[i] && f.time < starts[i + 1]) own.push_back(f), own.back().time -= starts[i];
        figures.score.Add(ScoreVisemes(utterances[i].phones, FrameVisemes(own, options.fps)));
    }
    return figures;
}

// Live figures of one voice at one lookahead; returns the coarse figure
// of the recordings each in a stream of its own.
double EvaluateLive(const std::vector<TruthUtterance>& utterances, double lookahead, double fps) {
    LiveOptions options;
    options.lookaheadSeconds = lookahead;
    options.fps = fps;
    double alone = 0;
    for (const bool oneStream : {false, true}) {
        const LiveFigures f = oneStream ? OneStream(utterances, options) : EachAlone(utterances, options);
        char mode[48];
        std::snprintf(mode, sizeof mode, "live %4.0f ms, %s", lookahead * 1000, oneStream ? "one stream" : "each alone");
        std::printf("%-22s %-26s %7.3f %7.3f %9.3f   lag median %3.0f ms, p95 %3.0f ms\n", "", mode, f.score.Coarse(),
                    f.score.Exact(), f.score.Bilabial(), 1000 * Quantile(f.lags, 0.5), 1000 * Quantile(f.lags, 0.95));
        if (!oneStream) alone = f.score.Coarse();
    }
    return alone;
}

}  // namespace

int main(int argc, char** argv) {
    std::string set = "evaluation";
    double fps = LiveOptions{}.fps;
    bool check = false;
    std::vector<double> lookaheads = kLookaheads;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--set" && i + 1 < argc) set = argv[++i];
        else if (arg == "--fps" && i + 1 < argc) fps = std::stod(argv[++i]);
        else if (arg == "--lookahead" && i + 1 < argc) lookaheads = {std::stod(argv[++i]) / 1000};
        else if (arg == "--check") check = true;
        else set = "";
    }
    if (set != "evaluation" && set != "development") {
        std::fprintf(stderr, "usage: tavora_eval_live [--set evaluation|development] [--fps N] [--lookahead MS] [--check]\n");
        return 1;
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tavora-eval-live-" + std::to_string(getpid()));
    bool met = true;
    try {
        const auto& sentences = set == "evaluation" ? EvaluationSentences() : DevelopmentSentences();
        const VisemeMap map = BuiltinVisemeMap();
        std::printf("%s set: %zu sentences per voice, live at %g fps, scored at 100 frames per second\n", set.c_str(),
                    sentences.size(), fps);
        std::printf("%-22s %-26s %7s %7s %9s\n", "voice", "mode", "coarse", "exact", "bilabial");
        for (const std::string& voice : FestivalVoices()) {
            const std::vector<TruthUtterance> utterances = SpeakWithFestival(sentences, voice, (folder / voice).string());
            LipsyncScore offline, offlineFrames;
            for (const TruthUtterance& u : utterances) {
                const LipsyncResult result = Lipsync(u.wav, LipsyncOptions{});
                const std::vector<VisemeStart> cues = ResultVisemes(result, map);
                offline.Add(ScoreVisemes(u.phones, cues));
                offlineFrames.Add(ScoreVisemes(u.phones, SampledAtFrames(cues, result.seconds, fps)));
            }
            std::printf("%-22s %-26s %7.3f %7.3f %9.3f\n", voice.c_str(), "offline, no transcript", offline.Coarse(),
                        offline.Exact(), offline.Bilabial());
            std::printf("%-22s %-26s %7.3f %7.3f %9.3f\n", "", "offline, shown at fps", offlineFrames.Coarse(),
                        offlineFrames.Exact(), offlineFrames.Bilabial());
            for (const double lookahead : lookaheads) {
                const double coarse = EvaluateLive(utterances, lookahead, fps);
                if (lookahead == LiveOptions{}.lookaheadSeconds && coarse < offline.Coarse() - 0.05) met = false;
            }
            std::fflush(stdout);
        }
    } catch (const ToolError& e) {
        std::fprintf(stderr, "tavora_eval_live: %s\n", e.what());
        return 1;
    }
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (check && !met) {
        std::printf("a figure misses its target\n");
        return 1;
    }
    return 0;
}
