#include "import/neck_rings.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Tavora::Tool::Import {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kFar = 1e30f;  // beyond any distance on a mesh

// The rings' planes and the neck's axis, from the landmarks.
struct NeckFrame {
    V3 neckBase, headPivot, front, back;
    float k = 0, slope = 0, lowerZ = 0, neckHeight = 0;
    float smallest = 0;  // the shortest span divided by

    NeckFrame(const Landmarks& l, V3 pivot, const NeckRingRules& rules) : neckBase(l.neckBase), headPivot(pivot) {
        k = HeadScale(l);
        smallest = rules.smallestSpan * k;
        const float mid = 0.5f * (l.eyeLeft.y + l.eyeRight.y);
        // The upper ring: a plane through a line across the throat under
        // the chin and one across the back of the neck at the head joint.
        front = {l.chin.x, mid, l.chin.z - rules.throatBelowChin * k};
        back = {headPivot.x, mid, headPivot.z};
        slope = (front.z - back.z) / std::max(smallest, front.x - back.x);
        // The lower ring: level, a little above the neck's base.
        lowerZ = l.neckBase.z + rules.lowerRing * (std::min(front.z, back.z) - l.neckBase.z);
        neckHeight = std::min(front.z, back.z) - lowerZ;
    }
    float UpperZ(V3 p) const { return back.z + (p.x - back.x) * slope; }
    // 0 on the lower ring, 1 on the upper one.
    float Height(V3 p) const { return (p.z - lowerZ) / std::max(smallest, UpperZ(p) - lowerZ); }
    // From the neck's axis (its base to the head joint), across.
    V3 Radial(V3 p) const {
        const float t = Clamp01((p.z - neckBase.z) / std::max(smallest, headPivot.z - neckBase.z));
        const V3 c = neckBase + (headPivot - neckBase) * t;
        return V3{p.x - c.x, p.y - c.y, 0};
    }
    // Round the axis: from the front, towards the left, in [0, 2 pi).
    float Angle(V3 p) const {
        const V3 r = Radial(p);
        const float a = std::atan2(r.y, r.x);
        return a < 0 ? a + 2 * kPi : a;
    }
};

// The vertices between the rings, near the axis and joined to the lower ring.
std::vector<bool> FloodNeck(const std::vector<V3>& positions, const RigKit::SurfaceGraph& graph, const NeckFrame& f,
                            const std::vector<bool>& skip, float reach, const NeckRingRules& rules) {
    auto between = [&](std::size_t v) {
        const float h = f.Height(positions[v]);
        return !skip[v] && h > 0 && h < 1 && Length(f.Radial(positions[v])) < reach;
    };
    std::vector<std::uint32_t> seeds;
    for (std::size_t v = 0; v < positions.size(); ++v)
        if (between(v) && f.Height(positions[v]) < rules.seedHeight) seeds.push_back(static_cast<std::uint32_t>(v));
    return graph.Flood(seeds, between);
}

// Line i's ends: the skin vertices nearest to the two rings in its
// direction round the axis; -1 where there is none.
std::pair<std::int64_t, std::int64_t> LineEnds(const std::vector<V3>& positions, const NeckFrame& f, const std::vector<bool>& neck,
                                               const std::vector<bool>& skip, float reach, int i, const NeckRingRules& rules) {
    auto gap = [](float a, float b) {
        const float d = std::fabs(a - b);
        return std::min(d, 2 * kPi - d);
    };
    const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(rules.lines);
    std::int64_t lo = -1, hi = -1;
    float loScore = kFar, hiScore = kFar;
    for (std::size_t v = 0; v < positions.size(); ++v) {
        const V3 p = positions[v];
        const float r = Length(f.Radial(p));
        if (skip[v] || r >= reach || p.z < f.lowerZ - f.neckHeight || p.z > f.UpperZ(p) + f.neckHeight) continue;
        const float off = gap(f.Angle(p), a) * r;
        const float toLower = off + std::fabs(p.z - f.lowerZ), toUpper = off + std::fabs(p.z - f.UpperZ(p));
        if (toLower < loScore) {
            loScore = toLower;
            lo = static_cast<std::int64_t>(v);
        }
        if (neck[v] && toUpper < hiScore) {
            hiScore = toUpper;
            hi = static_cast<std::int64_t>(v);
        }
    }
    return {lo, hi};
}

// Neck_Upper_i, Neck_Lower_i and Neck_Zone_i: each line's ends and the
// neck vertices round the axis from it to the next line.
std::vector<Authoring::VertexSetDesc> ZoneSets(const std::vector<V3>& positions, const NeckFrame& f, const std::vector<bool>& neck,
                                              const NeckRings& rings, int lines) {
    std::vector<Authoring::VertexSetDesc> zones(static_cast<std::size_t>(lines));
    for (int i = 0; i < lines; ++i) zones[static_cast<std::size_t>(i)] = {"Neck_Zone_" + std::to_string(i), true, {}};
    for (std::size_t v = 0; v < positions.size(); ++v) {
        if (!neck[v]) continue;
        const auto u = static_cast<std::uint32_t>(v);
        if (std::find(rings.lower.begin(), rings.lower.end(), u) != rings.lower.end() ||
            std::find(rings.upper.begin(), rings.upper.end(), u) != rings.upper.end())
            continue;
        const int zone = static_cast<int>(f.Angle(positions[v]) / (2 * kPi) * static_cast<float>(lines)) % lines;
        zones[static_cast<std::size_t>(zone)].members.push_back(u);
    }
    std::vector<Authoring::VertexSetDesc> sets;
    for (int i = 0; i < lines; ++i) {
        sets.push_back({"Neck_Upper_" + std::to_string(i), true, {rings.upper[static_cast<std::size_t>(i)]}});
        sets.push_back({"Neck_Lower_" + std::to_string(i), true, {rings.lower[static_cast<std::size_t>(i)]}});
        sets.push_back(zones[static_cast<std::size_t>(i)]);
    }
    return sets;
}

}  // namespace

NeckRings FindNeckRings(const std::vector<V3>& positions, const RigKit::SurfaceGraph& graph, const Landmarks& l,
                        V3 headPivot, const std::vector<bool>& skip, const NeckRingRules& rules) {
    const std::size_t n = positions.size();
    const NeckFrame f(l, headPivot, rules);
    const float reach = rules.reach * f.k;
    const std::vector<bool> neck = FloodNeck(positions, graph, f, skip, reach, rules);
    NeckRings rings;
    rings.lowerZ = f.lowerZ;
    rings.slope = f.slope;
    rings.back = f.back;
    rings.height.assign(n, -1.0f);
    for (std::size_t v = 0; v < n; ++v)
        if (neck[v]) rings.height[v] = f.Height(positions[v]);

    // Each line's ends, round the axis. On a coarse neck two lines may
    // share an end.
    for (int i = 0; i < rules.lines; ++i) {
        const auto [lo, hi] = LineEnds(positions, f, neck, skip, reach, i, rules);
        // A line without height (no neck between the rings): no zones.
        if (lo < 0 || hi < 0 ||
            positions[static_cast<std::size_t>(hi)].z - positions[static_cast<std::size_t>(lo)].z < rules.lineMinHeight * f.neckHeight) {
            rings.lower.clear();
            rings.upper.clear();
            rings.height.assign(n, -1.0f);
            return rings;
        }
        rings.lower.push_back(static_cast<std::uint32_t>(lo));
        rings.upper.push_back(static_cast<std::uint32_t>(hi));
    }
    rings.sets = ZoneSets(positions, f, neck, rings, rules.lines);
    return rings;
}

}  // namespace Tavora::Tool::Import
