#include "lipsync/dtw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Tavora::Tool {

namespace {

enum Step : std::uint8_t { kDiagonal, kFromA, kFromB };

double Distance(const float* x, const float* y, int dim) {
    double sum = 0;
    for (int k = 0; k < dim; ++k) {
        const double d = static_cast<double>(x[k]) - y[k];
        sum += d * d;
    }
    return std::sqrt(sum);
}

constexpr int kDiagonalWeight = 2;  // a diagonal step's cost counts its distance twice

// The columns searched in each row, and where each row's steps start in
// the table of steps.
struct Band {
    std::vector<int> lo, hi;
    std::vector<std::size_t> rowStart;
    std::size_t Cell(int i, int j) const { return rowStart[i] + static_cast<std::size_t>(j - lo[i]); }
};

Band SearchBand(int n, int m, bool openEnd, int band) {
    Band s;
    s.lo.resize(static_cast<std::size_t>(n));
    s.hi.resize(static_cast<std::size_t>(n));
    const double slope = n > 1 ? static_cast<double>(m - 1) / (n - 1) : 0.0;
    const int width = std::max(band, static_cast<int>(std::ceil(slope)) + 1);
    s.rowStart.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i) {
        if (openEnd) {
            s.lo[i] = 0;
            s.hi[i] = m - 1;
        } else {
            const double centre = i * slope;
            s.lo[i] = std::clamp(static_cast<int>(std::floor(centre)) - width, 0, m - 1);
            s.hi[i] = std::clamp(static_cast<int>(std::ceil(centre)) + width, 0, m - 1);
        }
        s.rowStart[i + 1] = s.rowStart[i] + static_cast<std::size_t>(s.hi[i] - s.lo[i] + 1);
    }
    return s;
}

// The cheapest path's cost to each cell of the last row (infinite outside
// its band), and in `steps` each searched cell's step onto it.
std::vector<double> PathCosts(const FeatureMatrix& a, const FeatureMatrix& b, const Band& s, std::vector<std::uint8_t>& steps) {
    const int n = a.Frames(), m = b.Frames();
    steps.assign(s.rowStart[n], 0);
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> previous(static_cast<std::size_t>(m), inf), current(static_cast<std::size_t>(m), inf);
    for (int i = 0; i < n; ++i) {
        // Row i-1's costs, where that row was searched.
        const auto above = [&](int j) { return i > 0 && j >= s.lo[i - 1] && j <= s.hi[i - 1] ? previous[j] : inf; };
        for (int j = s.lo[i]; j <= s.hi[i]; ++j) {
            const double d = Distance(a.Frame(i), b.Frame(j), a.dim);
            double best = inf;
            std::uint8_t step = kDiagonal;
            if (i == 0 && j == 0) {
                best = d;
            } else {
                if (above(j - 1) + kDiagonalWeight * d < best) best = above(j - 1) + kDiagonalWeight * d, step = kDiagonal;
                if (above(j) + d < best) best = above(j) + d, step = kFromA;
                if (j > s.lo[i] && current[j - 1] + d < best) best = current[j - 1] + d, step = kFromB;
            }
            current[j] = best;
            steps[s.Cell(i, j)] = step;
        }
        if (i + 1 < n) std::swap(previous, current);
    }
    return current;
}

// With an open end, the frame of B from minEnd on where the path's cost
// over its length is least; else B's last frame.
int PickEnd(const std::vector<double>& cost, const Band& s, int n, int m, bool openEnd, int minEnd) {
    int end = m - 1;
    if (openEnd) {
        double bestNormalized = std::numeric_limits<double>::infinity();
        for (int j = std::max(s.lo[n - 1], std::min(minEnd, m - 1)); j <= s.hi[n - 1]; ++j) {
            const double normalized = cost[j] / (n + j + 1);
            if (normalized < bestNormalized) bestNormalized = normalized, end = j;
        }
    }
    return end;
}

// The frames of B matched with each frame of A, back along the steps from
// (n - 1, end) to (0, 0).
void TracePath(const Band& s, const std::vector<std::uint8_t>& steps, int n, int m, int end, WarpPath& path) {
    path.first.assign(static_cast<std::size_t>(n), m);
    path.last.assign(static_cast<std::size_t>(n), -1);
    int i = n - 1, j = end;
    while (true) {
        path.first[i] = std::min(path.first[i], j);
        path.last[i] = std::max(path.last[i], j);
        if (i == 0 && j == 0) break;
        const std::uint8_t step = steps[s.Cell(i, j)];
        if (step == kDiagonal) --i, --j;
        else if (step == kFromA) --i;
        else --j;
    }
}

}  // namespace

WarpPath Warp(const FeatureMatrix& a, const FeatureMatrix& b, bool openEnd, int band, int minEnd) {
    WarpPath path;
    const int n = a.Frames(), m = b.Frames();
    if (n == 0 || m == 0 || a.dim != b.dim) return path;
    const Band s = SearchBand(n, m, openEnd, band);
    std::vector<std::uint8_t> steps;
    const std::vector<double> cost = PathCosts(a, b, s, steps);
    const int end = PickEnd(cost, s, n, m, openEnd, minEnd);
    if (end < s.lo[n - 1] || end > s.hi[n - 1] || !std::isfinite(cost[end])) return path;
    path.meanCost = cost[end] / (n + end + 1);
    path.endB = end;
    TracePath(s, steps, n, m, end, path);
    path.found = true;
    return path;
}

}  // namespace Tavora::Tool
