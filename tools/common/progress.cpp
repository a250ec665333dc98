/*
 * Shows a stage's progress in two independent ways: a bar on standard error and reports to a sink.
 * Progress copies the thread's sink when it is constructed, so a ProgressSinkScope must already be
 * in place by then. Each Step reports first and draws second.
 */
#include "common/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace Tavora::Tool {

namespace {

// Each thread starts with an empty sink of its own, so a scope on one thread does not reach work
// on another.
ProgressSink& ThreadSink() {
    thread_local ProgressSink sink;
    return sink;
}

}  // namespace

ProgressSinkScope::ProgressSinkScope(ProgressSink sink) : previous_(std::exchange(ThreadSink(), std::move(sink))) {}

ProgressSinkScope::~ProgressSinkScope() { ThreadSink() = std::move(previous_); }

bool HasProgressSink() { return static_cast<bool>(ThreadSink()); }

// A total of zero or less becomes 1, which keeps the divisions by total_ valid. Report(0) may
// throw, but no bar has been drawn yet that would need clearing.
Progress::Progress(std::string label, int total, bool bar)
    : label_(std::move(label)), total_(total > 0 ? total : 1), active_(bar && isatty(STDERR_FILENO) != 0),
      sink_(ThreadSink()) {
    Report(0);
}

// Clears the bar only: a destructor reports nothing, as it may run while
// an exception (perhaps the sink's own) leaves.
Progress::~Progress() { ClearBar(); }

void Progress::Step(int done) {
    Report(done);
    if (!active_) return;
    constexpr int kWidth = 30;
    const int filled = done * kWidth / total_;
    // With a total of 300 the bar grows every tenth step, and the calls between skip the terminal
    // write.
    if (filled == lastWidth_ && done != total_) return;
    lastWidth_ = filled;
    Draw(done, "");
}

void Progress::Step(int done, const std::string& note) {
    Report(done);
    if (!active_) return;
    Draw(done, note);
}

void Progress::Report(int done) {
    if (!sink_) return;
    const int clamped = std::clamp(done, 0, total_);
    // Drops repeats, so Finish after a last full Step does not report 1 twice. lastReported_
    // starts at -1, which lets the first 0 through.
    if (clamped == lastReported_) return;
    lastReported_ = clamped;
    sink_(static_cast<double>(clamped) / total_, label_);
}

void Progress::Draw(int done, const std::string& note) {
    constexpr int kWidth = 30;
    const int filled = std::clamp(done, 0, total_) * kWidth / total_;
    // The precision cuts the run of # to the filled part and the padded empty string fills the
    // rest, so the literal needs at least kWidth characters.
    std::fprintf(stderr, "\r%-10s [%.*s%*s] %d/%d%s", label_.c_str(), filled, "##############################",
                 kWidth - filled, "", done, total_, note.c_str());
    std::fflush(stderr);
}

void Progress::Finish() {
    ClearBar();
    Report(total_);
}

void Progress::ClearBar() {
    if (!active_) return;
    std::fprintf(stderr, "\r%*s\r", 80 + static_cast<int>(label_.size()), "");
    std::fflush(stderr);
    // From here on Step only reports, and a second clearing, such as the destructor's after
    // Finish, does nothing.
    active_ = false;
}

}  // namespace Tavora::Tool
