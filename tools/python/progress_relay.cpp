/*
 * Passes progress to Python and carries an exception back across C++ code that runs without the
 * GIL.
 */
#include "python/progress_relay.h"

namespace py = pybind11;

namespace Tavora::Tool::Python {

ProgressSink ProgressRelay::Sink() {
    if (callable_.is_none()) return nullptr;
    return [this](double fraction, const std::string& stage) { Report(fraction, stage); };
}

void ProgressRelay::Report(double fraction, const std::string& stage) {
    constexpr auto kInterval = std::chrono::milliseconds(100);
    const auto now = std::chrono::steady_clock::now();
    // Dropped reports return before the GIL is taken, so frequent progress costs little.
    if (stage == stage_ && fraction > 0 && fraction < 1 && now - last_ < kInterval) return;
    stage_ = stage;
    last_ = now;
    py::gil_scoped_acquire gil;
    try {
        callable_(fraction, stage);
    } catch (py::error_already_set& e) {
        raised_.emplace(std::move(e));
        throw Stopped{};
    }
}

// Run's release scope has ended by now, so the GIL is held again.
void ProgressRelay::RaiseStored() { throw std::move(*raised_); }

}  // namespace Tavora::Tool::Python
