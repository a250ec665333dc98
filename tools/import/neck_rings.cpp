#include "import/neck_rings.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Tavora::Tool::Import {

namespace {

constexpr int kLines = 10;
constexpr float kPi = 3.14159265f;

}  // namespace

NeckRings FindNeckRings(const std::vector<V3>& positions, const RigKit::SurfaceGraph& graph, const Landmarks& l,
                        V3 headPivot, const std::vector<bool>& skip) {
    const std::size_t n = positions.size();
    const float k = HeadScale(l);
    const float mid = 0.5f * (l.eyeLeft.y + l.eyeRight.y);
    // The upper ring: a plane through a line across the throat under the
    // chin and one across the back of the neck at the head joint.
    const V3 front{l.chin.x, mid, l.chin.z - 1.0f * k};
    const V3 back{headPivot.x, mid, headPivot.z};
    const float slope = (front.z - back.z) / std::max(1e-3f * k, front.x - back.x);
    auto upperZ = [&](V3 p) { return back.z + (p.x - back.x) * slope; };
    // The lower ring: level, a little above the neck's base.
    const float lowerZ = l.neckBase.z + 0.15f * (std::min(front.z, back.z) - l.neckBase.z);
    auto height = [&](V3 p) { return (p.z - lowerZ) / std::max(1e-3f * k, upperZ(p) - lowerZ); };
    // The neck's axis, from its base to the head joint.
    auto radial = [&](V3 p) {
        const float t = Clamp01((p.z - l.neckBase.z) / std::max(1e-3f * k, headPivot.z - l.neckBase.z));
        const V3 c = l.neckBase + (headPivot - l.neckBase) * t;
        return V3{p.x - c.x, p.y - c.y, 0};
    };
    const float reach = 10.0f * k;  // no neck is wider: beyond are the shoulders or arms
    auto between = [&](std::size_t v) {
        const float h = height(positions[v]);
        return !skip[v] && h > 0 && h < 1 && Length(radial(positions[v])) < reach;
    };
    std::vector<std::uint32_t> seeds;
    for (std::size_t v = 0; v < n; ++v)
        if (between(v) && height(positions[v]) < 0.15f) seeds.push_back(static_cast<std::uint32_t>(v));
    const std::vector<bool> neck = graph.Flood(seeds, between);
    NeckRings rings;
    rings.lowerZ = lowerZ;
    rings.slope = slope;
    rings.back = back;
    rings.height.assign(n, -1.0f);
    for (std::size_t v = 0; v < n; ++v)
        if (neck[v]) rings.height[v] = height(positions[v]);

    // Each line's ends: the skin vertices nearest to the two rings in its
    // direction round the axis (angles from the front, towards the left).
    // On a coarse neck two lines may share an end.
    auto angle = [&](V3 p) {
        const V3 r = radial(p);
        const float a = std::atan2(r.y, r.x);
        return a < 0 ? a + 2 * kPi : a;
    };
    auto gap = [](float a, float b) {
        const float d = std::fabs(a - b);
        return std::min(d, 2 * kPi - d);
    };
    const float neckHeight = std::min(front.z, back.z) - lowerZ;
    for (int i = 0; i < kLines; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / kLines;
        std::int64_t lo = -1, hi = -1;
        float loScore = 1e30f, hiScore = 1e30f;
        for (std::size_t v = 0; v < n; ++v) {
            const V3 p = positions[v];
            const float r = Length(radial(p));
            if (skip[v] || r >= reach || p.z < lowerZ - neckHeight || p.z > upperZ(p) + neckHeight) continue;
            const float off = gap(angle(p), a) * r;
            const float toLower = off + std::fabs(p.z - lowerZ), toUpper = off + std::fabs(p.z - upperZ(p));
            if (toLower < loScore) {
                loScore = toLower;
                lo = static_cast<std::int64_t>(v);
            }
            if (neck[v] && toUpper < hiScore) {
                hiScore = toUpper;
                hi = static_cast<std::int64_t>(v);
            }
        }
        // A line without height (no neck between the rings): no zones.
        if (lo < 0 || hi < 0 || positions[static_cast<std::size_t>(hi)].z - positions[static_cast<std::size_t>(lo)].z < 0.3f * neckHeight) {
            rings.lower.clear();
            rings.upper.clear();
            rings.height.assign(n, -1.0f);
            return rings;
        }
        rings.lower.push_back(static_cast<std::uint32_t>(lo));
        rings.upper.push_back(static_cast<std::uint32_t>(hi));
    }
    std::vector<Authoring::VertexSetDesc> zones(kLines);
    for (int i = 0; i < kLines; ++i) zones[static_cast<std::size_t>(i)] = {"Neck_Zone_" + std::to_string(i), true, {}};
    for (std::size_t v = 0; v < n; ++v) {
        if (!neck[v]) continue;
        const auto u = static_cast<std::uint32_t>(v);
        if (std::find(rings.lower.begin(), rings.lower.end(), u) != rings.lower.end() ||
            std::find(rings.upper.begin(), rings.upper.end(), u) != rings.upper.end())
            continue;
        const int zone = static_cast<int>(angle(positions[v]) / (2 * kPi) * kLines) % kLines;
        zones[static_cast<std::size_t>(zone)].members.push_back(u);
    }
    for (int i = 0; i < kLines; ++i) {
        rings.sets.push_back({"Neck_Upper_" + std::to_string(i), true, {rings.upper[static_cast<std::size_t>(i)]}});
        rings.sets.push_back({"Neck_Lower_" + std::to_string(i), true, {rings.lower[static_cast<std::size_t>(i)]}});
        rings.sets.push_back(zones[static_cast<std::size_t>(i)]);
    }
    return rings;
}

}  // namespace Tavora::Tool::Import
