/*
 * Fits a piecewise cubic to keys by estimating a slope at each key and deriving four coefficients
 * per segment, which Evaluate reads. Recreate works in local arrays and replaces the members only
 * at the end; the constructor delegates to it. Failures are shown through ReportError.
 */
#include "math/spline_cub.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

namespace Tavora {

SplineCub::SplineCub(const float* xs, const float* ys, int count) {
    if (count <= 0 || xs == nullptr || ys == nullptr)
        ReportError(0, "SplineCub::SplineCub", "Bad input data");
    if (!Recreate(xs, ys, count)) ReportError(0, "SplineCub::SplineCub", "Recreate() error");
}

bool SplineCub::Recreate(const float* xs, const float* ys, int count) {
    if (count < 3 || xs == nullptr || ys == nullptr) {
        ReportError(0, "SplineCub::Recreate", "Bad input data");
        return false;
    }
    const int n = count;
    std::vector<float> keys(2 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        keys[2 * i] = xs[i];
        keys[2 * i + 1] = ys[i];
    }
    auto x = [&](int i) { return keys[2 * i]; };
    auto y = [&](int i) { return keys[2 * i + 1]; };

    std::vector<float> slopes(n);
    // End slopes use the one adjacent chord, inner ones the chord between both neighbours: keys
    // (0,0), (1,1), (2,4) give 1, 2, 3.
    slopes[0] = (y(1) - y(0)) / (x(1) - x(0));
    for (int i = 1; i <= n - 2; ++i) slopes[i] = (y(i + 1) - y(i - 1)) / (x(i + 1) - x(i - 1));
    slopes[n - 1] = (y(n - 1) - y(n - 2)) / (x(n - 1) - x(n - 2));

    std::vector<float> coefficients(4 * static_cast<size_t>(n - 1));
    for (int j = 0; j < n - 1; ++j) {
        const float h = x(j + 1) - x(j);
        const float d = (y(j + 1) - y(j)) / h;
        const float h2 = h * h;
        float* c = &coefficients[4 * j];
        // c0 and c1 form the straight line through both keys; the c2 and c3 terms vanish there and
        // only bend the end slopes from d to the estimated ones.
        c[0] = y(j + 1) / h;
        c[1] = -y(j) / h;
        c[2] = (slopes[j + 1] - d) / h2;
        c[3] = (slopes[j] - d) / h2;
    }
    count_ = n;
    keys_ = std::move(keys);
    coefficients_ = std::move(coefficients);
    return true;
}

int SplineCub::ReportError(int suppress, const char* caption, const char* format, ...) {
    if (caption == nullptr || format == nullptr) return 0;
    if (suppress != 0) return 0;
    char text[1024];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Platform::ShowError(caption, text);
    // vsnprintf returns the untruncated length, so it is capped at the 1023 characters that fit.
    return written < 0 ? 0 : std::min<int>(written, sizeof text - 1);
}

}  // namespace Tavora
