// The one curve type of the engine: a piecewise cubic through (x, y) keys.
#pragma once

#include <vector>

namespace Tavora {

// Segment j between keys j and j + 1 is
//   S(x) = c0 (x - xj) + c1 (x - xj1) + c2 (x - xj)^2 (x - xj1) + c3 (x - xj) (x - xj1)^2,
// the cubic through both keys with the slopes of the Recreate algorithm.
class SplineCub {
public:
    // An empty curve: no keys, no message.
    SplineCub() = default;
    // Builds from keys, reporting bad input (up to three messages).
    SplineCub(const float* xs, const float* ys, int count);

    // Rebuilds keys and coefficients. Fewer than three keys or a null array:
    // reports "Bad input data", returns false and keeps the curve.
    bool Recreate(const float* xs, const float* ys, int count);

    // The value at x. Outside the keys: the value of the nearest end key;
    // an empty curve gives 0.
    float Evaluate(float x) const;

    int Count() const { return count_; }
    float KeyX(int i) const { return keys_[2 * i]; }
    float KeyY(int i) const { return keys_[2 * i + 1]; }
    // c0..c3 of segment j.
    const float* Coefficients(int j) const { return &coefficients_[4 * j]; }

    // The library's error report: nothing when caption or format is null or
    // suppress is set; otherwise formats like printf into 1024 characters,
    // shows it and returns the number of characters formatted.
    static int ReportError(int suppress, const char* caption, const char* format, ...);

private:
    int count_ = 0;
    std::vector<float> keys_;          // x0, y0, x1, y1, ...
    std::vector<float> coefficients_;  // four per segment
};

}  // namespace Tavora
