/*
 * Gathers errors one at a time into fixed bins, so memory does not grow with the samples and
 * Summary can be asked at any moment.
 */
#include "gltf/rig_error.h"

#include <algorithm>

namespace Tavora::Tool {

namespace {
constexpr double kBinMm = 0.001;
constexpr std::size_t kBins = 50000;  // 50 mm; larger errors share the last bin
}  // namespace

void ErrorTally::Add(double mm, int frame, int vertex, double time) {
    if (histogram_.empty()) histogram_.assign(kBins + 1, 0);
    ++histogram_[std::min(kBins, static_cast<std::size_t>(mm / kBinMm))];
    ++error_.samples;
    sum_ += mm;
    if (mm > error_.max) {
        error_.max = mm;
        error_.worstFrame = frame;
        error_.worstVertex = vertex;
        error_.worstTime = time;
    }
}

RigError ErrorTally::Summary() const {
    RigError error = error_;
    if (error.samples == 0) return error;
    // The rank is rounded up: 30 samples give (2850 + 99) / 100 = 29.
    const std::uint64_t rank = (error.samples * 95 + 99) / 100;
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < histogram_.size(); ++i) {
        seen += histogram_[i];
        if (seen >= rank) {
            // Takes the bin's upper edge, but no more than the largest error seen.
            error.p95 = std::min(error.max, (static_cast<double>(i) + 1) * kBinMm);
            break;
        }
    }
    error.mean = sum_ / static_cast<double>(error.samples);
    return error;
}

}  // namespace Tavora::Tool
