// A Python callable told of a pipeline's progress: called as
// callable(fraction, stage) with the GIL taken, at most about ten times a
// second within a stage (a stage's start and end always). An exception it
// raises stops the work and is raised again to the pipeline's caller.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <pybind11/pybind11.h>

#include "common/progress.h"

namespace Tavora::Tool::Python {

// Hidden as pybind11's own types are, which it holds.
class __attribute__((visibility("hidden"))) ProgressRelay {
public:
    explicit ProgressRelay(pybind11::object callable) : callable_(std::move(callable)) {}

    // Runs work with the GIL released and the callable (unless None) as the
    // thread's progress sink. Called with the GIL held.
    template <class Work>
    auto Run(Work&& work) -> decltype(work()) {
        try {
            pybind11::gil_scoped_release release;
            ProgressSinkScope scope(Sink());
            return work();
        } catch (const Stopped&) {
            RaiseStored();
        }
    }

private:
    // Thrown through the pipeline when the callable raised; no handler of
    // the tool's errors catches it.
    struct Stopped {};

    ProgressSink Sink();
    void Report(double fraction, const std::string& stage);
    [[noreturn]] void RaiseStored();

    pybind11::object callable_;
    std::optional<pybind11::error_already_set> raised_;
    std::string stage_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace Tavora::Tool::Python
