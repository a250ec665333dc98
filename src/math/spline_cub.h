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
    // an empty curve gives 0. Inline: the loaders evaluate a curve for every
    // influence of every vertex.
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

// The segment is found by bisection over the keys as given (they need not
// ascend); each step picks its half with a select rather than a branch, as
// which half it is cannot be predicted.
inline float SplineCub::Evaluate(float x) const {
    if (count_ == 0) return 0.0f;
    const float* keys = keys_.data();
    if (x <= keys[0]) return keys[1];
    if (x >= keys[2 * (count_ - 1)]) return keys[2 * count_ - 1];
    // First key strictly above x; the segment starts one before it.
    int lo = 0, hi = count_ - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) >> 1;  // both are at least 0
        const bool above = keys[2 * mid] <= x;
        lo = above ? mid : lo;
        hi = above ? hi : mid;
    }
    const float* c = Coefficients(lo);
    const float a = x - keys[2 * lo];
    const float b = x - keys[2 * lo + 2];
    return c[0] * a + c[1] * b + c[2] * a * a * b + c[3] * a * b * b;
}

}  // namespace Tavora
