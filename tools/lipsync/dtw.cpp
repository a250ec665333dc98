/*
 * Fills a table of cheapest path costs row by row, one row per frame of A, then walks the recorded
 * steps back from the chosen end to get each row's range of B frames. Costs live in two rows that
 * swap, while the step bytes of all searched cells stay, because the walk back needs them. A path
 * returned with found false carries no usable ranges.
 */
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

}  // namespace

WarpPath Warp(const FeatureMatrix& a, const FeatureMatrix& b, bool openEnd, int band, int minEnd) {
    WarpPath path;
    const int n = a.Frames(), m = b.Frames();
    if (n == 0 || m == 0 || a.dim != b.dim) return path;
    // The columns searched in each row.
    std::vector<int> lo(static_cast<std::size_t>(n)), hi(static_cast<std::size_t>(n));
    const double slope = n > 1 ? static_cast<double>(m - 1) / (n - 1) : 0.0;
    // The straight line moves by slope columns per row, so a narrower band could leave
    // neighbouring rows without a shared way through. With 11 frames against 101 the slope is 10,
    // and even a band of 0 is widened to 11.
    const int width = std::max(band, static_cast<int>(std::ceil(slope)) + 1);
    std::vector<std::size_t> rowStart(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i) {
        if (openEnd) {
            lo[i] = 0;
            hi[i] = m - 1;
        } else {
            const double centre = i * slope;
            lo[i] = std::clamp(static_cast<int>(std::floor(centre)) - width, 0, m - 1);
            hi[i] = std::clamp(static_cast<int>(std::ceil(centre)) + width, 0, m - 1);
        }
        rowStart[i + 1] = rowStart[i] + static_cast<std::size_t>(hi[i] - lo[i] + 1);
    }
    std::vector<std::uint8_t> steps(rowStart[n]);
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> previous(static_cast<std::size_t>(m), inf), current(static_cast<std::size_t>(m), inf);
    for (int i = 0; i < n; ++i) {
        // Row i-1's costs, where that row was searched.
        const auto above = [&](int j) { return i > 0 && j >= lo[i - 1] && j <= hi[i - 1] ? previous[j] : inf; };
        for (int j = lo[i]; j <= hi[i]; ++j) {
            const double d = Distance(a.Frame(i), b.Frame(j), a.dim);
            double best = inf;
            std::uint8_t step = kDiagonal;
            if (i == 0 && j == 0) {
                best = d;
            } else {
                // The doubled diagonal makes the weights after the first cell add up to (n - 1) +
                // j on any route: reaching row 2, column 4 by two diagonals and two single steps
                // gives 2 * 2 + 2 = 6. The strict comparisons let a diagonal win ties.
                if (above(j - 1) + 2 * d < best) best = above(j - 1) + 2 * d, step = kDiagonal;
                if (above(j) + d < best) best = above(j) + d, step = kFromA;
                // Left of lo[i], current still holds costs of an older row, so the band's first
                // cell must not look there.
                if (j > lo[i] && current[j - 1] + d < best) best = current[j - 1] + d, step = kFromB;
            }
            current[j] = best;
            steps[rowStart[i] + static_cast<std::size_t>(j - lo[i])] = step;
        }
        // The last row is not swapped away: the choice of the end below reads it from current.
        if (i + 1 < n) std::swap(previous, current);
    }
    int end = m - 1;
    if (openEnd) {
        double bestNormalized = inf;
        for (int j = std::max(lo[n - 1], std::min(minEnd, m - 1)); j <= hi[n - 1]; ++j) {
            const double normalized = current[j] / (n + j + 1);
            if (normalized < bestNormalized) bestNormalized = normalized, end = j;
        }
    }
    if (end < lo[n - 1] || end > hi[n - 1] || !std::isfinite(current[end])) return path;
    path.meanCost = current[end] / (n + end + 1);
    path.endB = end;
    // These start values lose to any real column in the min and max below. The walk back goes up
    // at most one row at a time, so every row gets a range.
    path.first.assign(static_cast<std::size_t>(n), m);
    path.last.assign(static_cast<std::size_t>(n), -1);
    int i = n - 1, j = end;
    while (true) {
        path.first[i] = std::min(path.first[i], j);
        path.last[i] = std::max(path.last[i], j);
        if (i == 0 && j == 0) break;
        const std::uint8_t step = steps[rowStart[i] + static_cast<std::size_t>(j - lo[i])];
        if (step == kDiagonal) --i, --j;
        else if (step == kFromA) --i;
        else --j;
    }
    path.found = true;
    return path;
}

}  // namespace Tavora::Tool
