#include "common/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace Tavora::Tool {

Progress::Progress(std::string label, int total)
    : label_(std::move(label)), total_(total > 0 ? total : 1), active_(isatty(STDERR_FILENO) != 0) {}

Progress::~Progress() { Finish(); }

void Progress::Step(int done) {
    if (!active_) return;
    constexpr int kWidth = 30;
    const int filled = done * kWidth / total_;
    if (filled == lastWidth_ && done != total_) return;
    lastWidth_ = filled;
    Draw(done, "");
}

void Progress::Step(int done, const std::string& note) {
    if (!active_) return;
    Draw(done, note);
}

void Progress::Draw(int done, const std::string& note) {
    constexpr int kWidth = 30;
    const int filled = std::clamp(done, 0, total_) * kWidth / total_;
    std::fprintf(stderr, "\r%-10s [%.*s%*s] %d/%d%s", label_.c_str(), filled, "##############################",
                 kWidth - filled, "", done, total_, note.c_str());
    std::fflush(stderr);
}

void Progress::Finish() {
    if (!active_) return;
    std::fprintf(stderr, "\r%*s\r", 80 + static_cast<int>(label_.size()), "");
    std::fflush(stderr);
    active_ = false;
}

}  // namespace Tavora::Tool
