#include "common/progress.h"

#include <unistd.h>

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
    std::fprintf(stderr, "\r%-10s [%.*s%*s] %d/%d", label_.c_str(), filled, "##############################",
                 kWidth - filled, "", done, total_);
    std::fflush(stderr);
}

void Progress::Finish() {
    if (!active_) return;
    std::fprintf(stderr, "\r%*s\r", 60 + static_cast<int>(label_.size()), "");
    std::fflush(stderr);
    active_ = false;
}

}  // namespace Tavora::Tool
