#pragma once
// Latencies of several streams fed at once, gathered stream by stream and
// reported as a benchmark's counters in milliseconds.
#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

namespace Tavora::Bench {

inline double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

struct LatencyTally {
    std::vector<double> all;  // seconds, every stream's
    double worstMedian = 0;   // the slowest stream's median

    void Add(const std::vector<double>& stream) {
        all.insert(all.end(), stream.begin(), stream.end());
        worstMedian = std::max(worstMedian, Quantile(stream, 0.5));
    }
    void Report(benchmark::State& state) const {
        state.counters["latency_median_ms"] = 1000 * Quantile(all, 0.5);
        state.counters["latency_p95_ms"] = 1000 * Quantile(all, 0.95);
        state.counters["latency_max_ms"] = 1000 * Quantile(all, 1.0);
        state.counters["worst_stream_median_ms"] = 1000 * worstMedian;
    }
};

}  // namespace Tavora::Bench
