#include "import/lid_shells.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace Tavora::Tool::Import {

namespace {

constexpr float kFar = 1e30f;     // beyond any distance or angle here
constexpr float kTiny = 1e-6f;    // a length or angle span this small counts as none
constexpr float kUnset = -1e29f;  // an elevation below this was never set

struct Spot {
    std::size_t vertex;
    float azimuth, elevation, radius;  // about the eye's centre, 0 azimuth straight ahead
    bool upper = false;                // on an upper lid's part of a shell
};

// A shell: no eyeball, every vertex within reach and at nearly one
// distance from the centre.
std::vector<bool> ShellPieces(const std::vector<V3>& positions, const std::vector<int>& piece, const std::vector<int>& eyeOfPiece,
                              V3 eye, float reach, const LidShellRules& rules) {
    const std::size_t pieces = eyeOfPiece.size();
    // Per piece: the nearest and farthest vertex from the centre.
    std::vector<float> nearest(pieces, kFar), farthest(pieces, 0);
    std::vector<int> count(pieces, 0);
    for (std::size_t v = 0; v < positions.size(); ++v) {
        const auto i = static_cast<std::size_t>(piece[v]);
        const V3 d = positions[v] - eye;
        const float r = Length(d);
        nearest[i] = std::min(nearest[i], r);
        farthest[i] = std::max(farthest[i], r);
        ++count[i];
    }
    std::vector<bool> shell(pieces, false);
    for (std::size_t i = 0; i < pieces; ++i)
        shell[i] = eyeOfPiece[i] == 0 && count[i] >= rules.minVertices && farthest[i] < reach &&
                   farthest[i] - nearest[i] < rules.thickness * farthest[i];
    return shell;
}

// The shells' vertices about the eye's centre, sorted by azimuth. The
// shells' own parts are joined by their triangles only (not by vertices
// at one place: the upper and lower lids meet at the corners): above the
// centre on average an upper lid, below it a lower one.
std::vector<Spot> ShellSpots(const std::vector<V3>& positions, const std::vector<std::array<std::uint32_t, 3>>& triangles,
                             const std::vector<int>& piece, const std::vector<bool>& shell, V3 eye) {
    std::vector<std::uint32_t> root(positions.size());
    for (std::size_t v = 0; v < root.size(); ++v) root[v] = static_cast<std::uint32_t>(v);
    auto find = [&](std::uint32_t v) {
        while (root[v] != v) v = root[v] = root[root[v]];
        return v;
    };
    for (const auto& t : triangles)
        if (shell[static_cast<std::size_t>(piece[t[0]])])
            for (int k = 1; k < 3; ++k) root[find(t[k])] = find(t[0]);
    std::vector<float> height(positions.size(), 0);
    std::vector<Spot> spots;
    for (std::size_t v = 0; v < positions.size(); ++v) {
        if (!shell[static_cast<std::size_t>(piece[v])]) continue;
        const V3 d = positions[v] - eye;
        const float r = Length(d);
        if (r <= 0) continue;
        spots.push_back({v, std::atan2(d.y, d.x), std::asin(std::clamp(d.z / r, -1.0f, 1.0f)), r});
        height[find(static_cast<std::uint32_t>(v))] += d.z / r;
    }
    for (Spot& s : spots) s.upper = height[find(static_cast<std::uint32_t>(s.vertex))] > 0;
    std::sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) { return a.azimuth < b.azimuth; });
    return spots;
}

// One lid's closing, for the vertices of its upper parts.
struct LidClose {
    int side;
    float lidLength, pushLength;  // the lengths of the lid's two muscles
    const LidShellRules& rules;
};

// One column of spots [first, last): the upper lid's edge and top and the
// lower lid's edge (lowerEdge, the lower lid's landmark, where the column
// has none). Returns the lid vertices it rigs.
int RigColumn(const std::vector<Spot>& spots, std::size_t first, std::size_t last, float lowerEdge, const LidClose& c,
              std::vector<int>& lidOf, std::vector<std::array<float, 2>>& lidParam) {
    float e0 = kFar, top = -kFar, bottom = -kFar;
    for (std::size_t i = first; i < last; ++i) {
        const float e = spots[i].elevation;
        if (spots[i].upper) {
            e0 = std::min(e0, e);
            top = std::max(top, e);
        } else {
            bottom = std::max(bottom, e);
        }
    }
    if (bottom < kUnset) bottom = lowerEdge;  // no lower lid in the column
    bottom = std::min(bottom, e0);
    int rigged = 0;
    for (std::size_t i = first; i < last; ++i) {
        const Spot& s = spots[i];
        if (!s.upper) continue;
        // Closed, the lid spans from its top down to the lower lid's edge;
        // each vertex keeps its place between the two.
        const float closed = top - e0 > kTiny ? bottom + (s.elevation - e0) * (top - bottom) / (top - e0) : bottom;
        const float r = s.radius;
        const float dz = r * (std::sin(s.elevation) - std::sin(closed));
        // Only forward and down: forward by what keeps the vertex on the
        // sphere (behind the eye's sides, the shell and its place lie
        // behind the centre).
        const float y = r * std::cos(s.elevation) * std::sin(s.azimuth), z = r * std::sin(closed);
        const float x = std::copysign(std::sqrt(std::max(0.0f, r * r - y * y - z * z)), std::cos(s.azimuth));
        const float dx = x - r * std::cos(s.elevation) * std::cos(s.azimuth);
        lidOf[s.vertex] = c.side;
        lidParam[s.vertex] = {std::max(c.rules.minParam, dz / c.lidLength), std::max(c.rules.minParam, dx / c.pushLength)};
        ++rigged;
    }
    return rigged;
}

}  // namespace

int RigLidShells(const std::vector<V3>& positions, const std::vector<std::array<std::uint32_t, 3>>& triangles,
                 const std::vector<int>& piece, const std::vector<int>& eyeOfPiece,
                 V3 eye, V3 lowerLid, int side, float reach, float lidLength, float pushLength, std::vector<int>& lidOf,
                 std::vector<std::array<float, 2>>& lidParam, const LidShellRules& rules) {
    const std::vector<bool> shell = ShellPieces(positions, piece, eyeOfPiece, eye, reach, rules);
    const std::vector<Spot> spots = ShellSpots(positions, triangles, piece, shell, eye);
    // The shells' columns: vertices at about one azimuth.
    const V3 toLower = lowerLid - eye;
    const float lowerEdge = std::asin(std::clamp(toLower.z / std::max(kTiny, Length(toLower)), -1.0f, 1.0f));
    const LidClose close{side, lidLength, pushLength, rules};
    int rigged = 0;
    for (std::size_t first = 0; first < spots.size();) {
        std::size_t last = first + 1;
        while (last < spots.size() && spots[last].azimuth - spots[last - 1].azimuth <= rules.column) ++last;
        rigged += RigColumn(spots, first, last, lowerEdge, close, lidOf, lidParam);
        first = last;
    }
    return rigged;
}

}  // namespace Tavora::Tool::Import
