/*
 * Evaluates, edits, copies and stores a curve clip, whose points live in a spline over positions
 * within the span. Bind looks up the driven item by the clip's name; the pointer is borrowed and
 * dropped in ReleaseContent without being released.
 */
#include "sequencer/curve_clip.h"

#include <vector>

#include "sequencer/sequence_output.h"
#include "tavora/tree.h"

namespace Tavora {

namespace {
// Curve clips drive shared expression items, filed under this key.
constexpr int kSharedExpressionKey = 1;
}  // namespace

// The position is computed in double from the exact unsigned counts and only
// then rounded to float, so long clips keep their resolution.
float CurveClip::ValueAt(std::uint32_t t) {
    // With start 100 and duration 200, t = 150 gives u = 0.25; a spline value of 80 there is
    // returned as 0.8.
    const std::uint32_t elapsed = t - GetStart();
    const auto u = static_cast<float>(static_cast<double>(elapsed) / static_cast<double>(GetDuration()));
    return spline_.Evaluate(u) * 0.01f;
}

bool CurveClip::SetPoints(int n, const float* xs, const float* ys) {
    if (n <= 2) return false;
    return Guard(false, [&] { return spline_.Recreate(xs, ys, n); });
}

// Returns the count even with null arrays, so a caller can ask for the size first and then pass
// arrays that large, as CopyContent does.
int CurveClip::GetPoints(float* xs, float* ys) {
    const int n = spline_.Count();
    if (xs != nullptr && ys != nullptr) {
        for (int i = 0; i < n; ++i) {
            xs[i] = spline_.KeyX(i);
            ys[i] = spline_.KeyY(i);
        }
    }
    return n;
}

void CurveClip::Bind(IMMTree* tree) {
    const char* name = GetName();
    item_ = tree != nullptr && name != nullptr ? tree->FindItem(name, kSharedExpressionKey) : nullptr;
}

void CurveClip::LoadPoints(int n, const float* xs, const float* ys) {
    if (n > 0) spline_.Recreate(xs, ys, n);
}

void CurveClip::CopyContent(IClip* source) {
    const int n = source->GetPoints(nullptr, nullptr);
    // A source without points, such as a clip of another kind, leaves the present curve in place.
    if (n > 0) {
        std::vector<float> xs(static_cast<std::size_t>(n)), ys(static_cast<std::size_t>(n));
        source->GetPoints(xs.data(), ys.data());
        spline_.Recreate(xs.data(), ys.data(), n);
    }
    item_ = source->GetBoundItem();
}

// Stores the count, then all x values, then all y values.
bool CurveClip::WriteBody(IDataStream* stream) {
    const int n = spline_.Count();
    std::vector<float> xs(static_cast<std::size_t>(n)), ys(static_cast<std::size_t>(n));
    GetPoints(xs.data(), ys.data());
    return WriteU32(stream, static_cast<std::uint32_t>(n)) && WriteFloats(stream, xs.data(), n) &&
           WriteFloats(stream, ys.data(), n);
}

void CurveClip::ReleaseContent() {
    spline_ = SplineCub();
    item_ = nullptr;
}

}  // namespace Tavora
