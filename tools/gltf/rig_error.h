// Vertex errors of a rig against the engine, gathered over a performance:
// a histogram (1 micrometre bins) for the percentile, the mean and the
// largest with where it was.
#pragma once

#include <cstdint>
#include <vector>

namespace Tavora::Tool {

// In millimetres.
struct RigError {
    double p95 = 0, max = 0, mean = 0;
    std::uint64_t samples = 0;
    int worstFrame = -1, worstVertex = -1;
    double worstTime = 0;  // seconds
};

class ErrorTally {
public:
    void Add(double mm, int frame, int vertex, double time);
    RigError Summary() const;

private:
    std::vector<std::uint64_t> histogram_;
    RigError error_;
    double sum_ = 0;
};

}  // namespace Tavora::Tool
