// tavora_eval_lipsync: the lip-sync evaluation. festival speaks the
// sentences of a set with each of its two US English voices; lip sync
// runs on every recording with the transcript, without it, and from the
// signal alone; the figures are printed per voice and mode.
//
//   tavora_eval_lipsync [--set evaluation|development] [--keep DIR] [--check]
//
// --check exits with 1 when a figure misses its target (with transcript:
// coarse 0.85 and bilabials 0.90; without: coarse 0.65).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "common/tool_error.h"
#include "lipsync/eval_sentences.h"
#include "lipsync/lipsync_eval.h"

using namespace Tavora::Tool;

namespace {

int Usage() {
    std::fprintf(stderr, "usage: tavora_eval_lipsync [--set evaluation|development] [--keep DIR] [--check]\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string set = "evaluation", keep;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--set" && i + 1 < argc) set = argv[++i];
        else if (arg == "--keep" && i + 1 < argc) keep = argv[++i];
        else if (arg == "--check") check = true;
        else return Usage();
    }
    if (set != "evaluation" && set != "development") return Usage();
    const auto& sentences = set == "evaluation" ? EvaluationSentences() : DevelopmentSentences();
    const std::filesystem::path folder =
        keep.empty() ? std::filesystem::temp_directory_path() / ("tavora-eval-lipsync-" + std::to_string(getpid()))
                     : std::filesystem::path(keep);
    bool met = true;
    try {
        const VisemeMap map = BuiltinVisemeMap();
        std::printf("%s set: %zu sentences per voice, scored at 100 frames per second\n", set.c_str(), sentences.size());
        std::printf("%-22s %-21s %7s %7s %9s %6s %6s %8s\n", "voice", "mode", "coarse", "exact", "bilabial", "frames",
                    "p/b/m", "speed");
        for (const std::string& voice : FestivalVoices()) {
            const std::vector<TruthUtterance> utterances = SpeakWithFestival(sentences, voice, (folder / voice).string());
            for (EvalMode mode : {EvalMode::WithTranscript, EvalMode::WarpingOnly, EvalMode::WithoutTranscript, EvalMode::SignalOnly}) {
                LipsyncScore total;
                double audio = 0, cpu = 0;
                int fellBack = 0;
                for (const TruthUtterance& u : utterances) {
                    const UtteranceResult r = EvaluateUtterance(u, mode, map);
                    total.Add(r.score);
                    audio += r.seconds;
                    cpu += r.cpuSeconds;
                    if (mode == EvalMode::WithTranscript && r.method != LipsyncMethod::Aligned) ++fellBack;
                }
                std::printf("%-22s %-21s %7.3f %7.3f %9.3f %6d %6d %7.1fx", voice.c_str(), EvalModeName(mode),
                            total.Coarse(), total.Exact(), total.Bilabial(), total.frames, total.bilabials,
                            cpu > 0 ? audio / cpu : 0.0);
                if (fellBack > 0) std::printf("  (%d fell back)", fellBack);
                std::printf("\n");
                std::fflush(stdout);
                if (mode == EvalMode::WithTranscript && (total.Coarse() < 0.85 || total.Bilabial() < 0.90)) met = false;
                if (mode == EvalMode::WithoutTranscript && total.Coarse() < 0.65) met = false;
            }
        }
    } catch (const ToolError& e) {
        std::fprintf(stderr, "tavora_eval_lipsync: %s\n", e.what());
        return 1;
    }
    if (keep.empty()) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    if (check && !met) {
        std::printf("a figure misses its target\n");
        return 1;
    }
    return 0;
}
