#include <csignal>
#include <cstdlib>
#include <cstring>

#include "batch/batch_run.h"

namespace Tavora::Tool {

namespace {

// The number after prefix at the start of a line of output whose rest
// starts with suffix, or -1.
double NumberAfter(const std::string& output, const std::string& prefix, const std::string& suffix) {
    for (std::size_t at = 0; (at = output.find(prefix, at)) != std::string::npos; at += prefix.size()) {
        if (at != 0 && output[at - 1] != '\n') continue;
        const char* start = output.c_str() + at + prefix.size();
        char* end = nullptr;
        const double value = std::strtod(start, &end);
        if (end != start && std::strncmp(end, suffix.c_str(), suffix.size()) == 0) return value;
    }
    return -1;
}

}  // namespace

JobFigures FiguresOf(const std::string& output) {
    JobFigures f;
    // say reports "speech: S s", lipsync "audio: S s"; both "wrote N frames".
    f.audioSeconds = NumberAfter(output, "speech: ", " s,");
    if (f.audioSeconds < 0) f.audioSeconds = NumberAfter(output, "audio: ", " s,");
    const double frames = NumberAfter(output, "wrote ", " frames (");
    if (frames >= 0) f.frames = static_cast<long long>(frames);
    return f;
}

std::string FailureOf(const ProcessOutcome& outcome) {
    const std::string error = ErrorLine(outcome.output);
    if (!error.empty()) return error;
    if (outcome.signal != 0) {
        const char* name = sigabbrev_np(outcome.signal);
        return std::string("crashed (signal ") + (name ? std::string("SIG") + name : std::to_string(outcome.signal)) + ")";
    }
    if (outcome.exitCode == 127) return "the tavora executable could not be started";
    return "exited with status " + std::to_string(outcome.exitCode) + " without an error line";
}

}  // namespace Tavora::Tool
