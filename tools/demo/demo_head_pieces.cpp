// The demo head's separate pieces: the mouth cavity, the eyes with their
// lids, the neck tube and the shoulders.
#include <algorithm>
#include <array>
#include <cmath>

#include "demo/demo_head_parts.h"

namespace Tavora::Tool::DemoParts {

namespace {

// A row of teeth behind one lip: a curved band following the lip's line a
// few millimetres inside it, on the head (up) or on the jaw (down), with a
// back face so that it has thickness from any side.
void BuildTeeth(Builder& b, const std::vector<std::uint32_t>& seam, float up) {
    // The upper row reaches a little below the lips' line in front of the
    // lower one (an overbite), so it shows in an open mouth.
    const float kInset = up > 0 ? 0.5f : 0.78f, kThickness = 0.22f;
    const float top = up > 0 ? 0.45f : 0.0f, bottom = up > 0 ? -0.15f : -0.45f;
    const Owner owner = up > 0 ? Owner::Head : Owner::Jaw;  // up: +1 upper teeth, -1 lower
    // Ends short of the corners; the arch curves back towards them.
    const std::size_t first = seam.size() / 6, last = seam.size() - 1 - seam.size() / 6;
    std::vector<std::array<std::uint32_t, 4>> rings;
    for (std::size_t i = first; i <= last; ++i) {
        const V3 lip = b.positions[seam[i]];
        const float s = lip.y / kMouthHalfWidth;
        const V3 front{lip.x - kInset - 0.9f * s * s, lip.y * 0.92f, lip.z + bottom};
        const V3 back = front - V3{kThickness, 0, 0};
        const V3 edge{0, 0, top - bottom};
        rings.push_back({b.Add(front, owner), b.Add(front + edge, owner), b.Add(back + edge, owner), b.Add(back, owner)});
    }
    for (std::size_t i = 0; i + 1 < rings.size(); ++i)
        for (int k = 0; k < 4; ++k) {
            const int k1 = (k + 1) % 4;
            b.Quad(rings[i][k], rings[i + 1][k], rings[i + 1][k1], rings[i][k1], Material::Teeth);
        }
}

// The tongue: a low dome on the floor of the mouth, on the jaw.
void BuildTongue(Builder& b, const std::vector<std::uint32_t>& seam) {
    constexpr int kAlong = 10, kAcross = 12;
    const V3 middle = b.positions[seam[seam.size() / 2]];
    const V3 centre{middle.x - 2.3f, 0, middle.z - 0.62f};
    const float rx = 1.6f, ry = 1.25f, rz = 0.42f;
    std::vector<std::vector<std::uint32_t>> grid(kAlong + 1, std::vector<std::uint32_t>(kAcross + 1));
    for (int i = 0; i <= kAlong; ++i) {
        const float u = kPi * (static_cast<float>(i) / kAlong - 0.5f);  // back to front
        for (int j = 0; j <= kAcross; ++j) {
            const float w = kPi * static_cast<float>(j) / kAcross;  // side to side over the top
            const V3 p{centre.x + rx * std::sin(u), centre.y - ry * std::cos(u) * std::cos(w),
                       centre.z + rz * std::cos(u) * std::sin(w)};
            grid[i][j] = b.Add(p, Owner::Jaw);
        }
    }
    for (int i = 0; i < kAlong; ++i)
        for (int j = 0; j < kAcross; ++j)
            b.Quad(grid[i][j], grid[i + 1][j], grid[i + 1][j + 1], grid[i][j + 1], Material::Tongue);
}

}  // namespace

// Behind the lips: a pouch from the upper lip to the lower one, the teeth
// and the tongue.
void BuildMouth(Builder& b, const std::vector<std::uint32_t>& upperSeam, const std::vector<std::uint32_t>& lowerSeam) {
    constexpr int kDepth = 4;
    const std::size_t n = upperSeam.size();
    std::vector<std::array<std::uint32_t, 2 * kDepth + 1>> strips(n);
    for (std::size_t i = 0; i < n; ++i) {
        const V3 u = b.positions[upperSeam[i]];
        const V3 l = b.positions[lowerSeam[i]];
        const float inset = 1 - std::pow(std::fabs(u.y) / (kMouthHalfWidth + 0.1f), 2.0f);
        strips[i][0] = upperSeam[i];
        strips[i][2 * kDepth] = lowerSeam[i];
        for (int k = 1; k < kDepth; ++k) {
            const float depth = 0.55f * static_cast<float>(k) * (0.4f + inset);
            const float rise = 0.35f * std::sqrt(static_cast<float>(k)) * inset;
            strips[i][k] = b.Add(u + V3{-depth, 0, rise}, Owner::Head);
            strips[i][2 * kDepth - k] = b.Add(l + V3{-depth, 0, -rise}, Owner::Jaw);
        }
        // The back of the mouth, halfway between the jaws.
        const V3 back = (u + l) * 0.5f + V3{-0.55f * kDepth * (0.4f + inset), 0, 0};
        strips[i][kDepth] = b.Add(back, Owner::None);
        b.jawShare[strips[i][kDepth]] = 0.5f;
    }
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (int k = 0; k < 2 * kDepth; ++k)
            b.Quad(strips[i][k], strips[i][k + 1], strips[i + 1][k + 1], strips[i + 1][k], Material::MouthInside);
    BuildTeeth(b, upperSeam, +1);
    BuildTeeth(b, lowerSeam, -1);
    BuildTongue(b, upperSeam);
}

namespace {

// How an eye and its lids are built. Angles on the eyeball are from its
// front (along x); the lids' azimuths are round z from the front.
struct EyeRules {
    int rings = 14;                         // the eyeball's rings from its front pole to its back one
    int around = 18;                        // the eyeball's columns round its axis
    int pupil = 14;                         // degrees from the front: the pupil
    int iris = 34;                          // degrees from the front: the iris; beyond it the white
    float cornerFrom = 30.0f * kPi / 180;   // radians of azimuth: the lids' edges start to bend to the corners
    float cornerTo = 85.0f * kPi / 180;     // radians of azimuth: and reach the corners' height
    int lidRows = 7;                        // a lid shell's rows from its edge to its far end
    int lidColumns = 20;                    // a lid shell's columns round the eye
    float lidFrom = -120.0f;                // degrees of azimuth: a lid shell's first column
    float lidSpan = 240.0f;                 // degrees of azimuth a lid shell spans
    float minParam = 0.02f;                 // muscle lengths: the smallest lid parameter
};

void BuildEyeball(Builder& b, V3 centre, Owner owner, const EyeRules& rules) {
    const int rings = rules.rings, around = rules.around;
    std::vector<std::vector<std::uint32_t>> grid(rings + 1, std::vector<std::uint32_t>(around));
    for (int r = 0; r <= rings; ++r) {
        const float alpha = kPi * static_cast<float>(r) / static_cast<float>(rings);
        for (int c = 0; c < around; ++c) {
            const float beta = 2 * kPi * static_cast<float>(c) / static_cast<float>(around);
            if ((r == 0 || r == rings) && c > 0) {
                grid[r][c] = grid[r][0];
                continue;
            }
            const V3 d{std::cos(alpha), std::sin(alpha) * std::cos(beta), std::sin(alpha) * std::sin(beta)};
            grid[r][c] = b.Add(centre + d * kEyeRadius, owner);
        }
    }
    for (int r = 0; r < rings; ++r) {
        const float alpha = 180.0f * (static_cast<float>(r) + 0.5f) / static_cast<float>(rings);
        const Material m = alpha < static_cast<float>(rules.pupil)  ? Material::Pupil
                           : alpha < static_cast<float>(rules.iris) ? Material::Iris
                                                                    : Material::EyeWhite;
        for (int c = 0; c < around; ++c) {
            const int c1 = (c + 1) % around;
            if (r == 0)
                b.Tri(grid[0][0], grid[1][c], grid[1][c1], m);
            else if (r == rings - 1)
                b.Tri(grid[r][c], grid[rings][0], grid[r][c1], m);
            else
                b.Quad(grid[r][c], grid[r + 1][c], grid[r + 1][c1], grid[r][c1], m);
        }
    }
}

// The lids' edges at azimuth a. The opening is an almond: towards the
// corners the upper edge comes down and the lower one up, so the corners
// barely move in a blink.
struct LidEdges {
    const EyeRules& rules;
    float Corner(float a) const { return SmoothStep(rules.cornerFrom, rules.cornerTo, std::fabs(a)); }
    float Upper(float a) const { return kLidEdge + (kCornerEdge - kLidEdge) * Corner(a); }
    float Lower(float a) const { return kLowerLidEdge + (kCornerEdge - kLowerLidEdge) * Corner(a); }
};

// An upper lid vertex at elevation e (its edge at e0) and azimuth a, rigged
// to close: closed, the lid spans from its top down to the lower lid's
// edge, and each vertex moves to its place there.
void RigClosing(Builder& b, std::uint32_t v, float a, float e, float e0, int side, const LidEdges& edges) {
    const float low = edges.Lower(a);
    const float closed = low + (e - e0) * (kLidTop - low) / (kLidTop - e0);
    const float dz = kLidRadius * (std::sin(e) - std::sin(closed));
    // Only x and z move: x is chosen to keep the vertex on the shell.
    const float y = kLidRadius * std::cos(e) * std::sin(a), z = kLidRadius * std::sin(closed);
    // Behind the eye's sides the shell, and its place, lie behind the
    // centre (there the edges meet and nothing moves).
    const float x = std::copysign(std::sqrt(std::max(0.0f, kLidRadius * kLidRadius - y * y - z * z)), std::cos(a));
    const float dx = x - kLidRadius * std::cos(e) * std::cos(a);
    b.lidOf[v] = side;
    b.lidParam[v] = {std::max(edges.rules.minParam, dz / kLidDrop), std::max(edges.rules.minParam, dx / kLidPush)};
}

// One lid: a shell just outside the eyeball from its edge to elevation e1.
// The shells wrap past the eyeball's sides into the head, where the edges
// meet, so that no white shows beside the lids in profile.
void BuildLidShell(Builder& b, V3 centre, int side, float e1, bool upper, const LidEdges& edges) {
    const EyeRules& rules = edges.rules;
    const int rows = rules.lidRows, columns = rules.lidColumns;
    std::vector<std::vector<std::uint32_t>> lid(rows + 1, std::vector<std::uint32_t>(columns + 1));
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c <= columns; ++c) {
            const float a = (rules.lidFrom + rules.lidSpan * static_cast<float>(c) / static_cast<float>(columns)) * kPi / 180;
            const float e0 = upper ? edges.Upper(a) : edges.Lower(a);
            const float e = e0 + (e1 - e0) * static_cast<float>(r) / static_cast<float>(rows);
            const V3 d{std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
            const std::uint32_t v = b.Add(centre + d * kLidRadius, Owner::Head);
            b.lidSide[v] = side;
            if (upper) RigClosing(b, v, a, e, e0, side, edges);
            lid[r][c] = v;
        }
    }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            b.Quad(lid[r][c], lid[r][c + 1], lid[r + 1][c + 1], lid[r + 1][c], Material::Skin);
}

}  // namespace

// The eyeball, then its lids: shells just outside it, open between their
// edges.
void BuildEye(Builder& b, V3 centre, Owner owner, int side) {
    const EyeRules rules;
    BuildEyeball(b, centre, owner, rules);
    const LidEdges edges{rules};
    BuildLidShell(b, centre, side, kLidTop, true, edges);
    BuildLidShell(b, centre, side, -kLidTop, false, edges);
}

namespace {

constexpr float kFilletLength = 1.6f;  // cm along the neck's slope before the shoulder takes over
constexpr float kFilletSpan = 0.5f;    // of the shoulder rows

V3 NeckPoint(int ring, int column) {
    const float u = static_cast<float>(ring) / kNeckRings;
    const float theta = 2 * kPi * static_cast<float>(column) / kColumns;
    const float flare = 1 + 0.3f * std::pow(1 - u, 3.0f);
    const float z = kNeckRootPivot.z + (-4.5f - kNeckRootPivot.z) * u;
    return {kNeckRootPivot.x + 5.6f * flare * std::cos(theta), 6.2f * flare * std::sin(theta), z};
}

}  // namespace

// The neck tube and the shoulders. The tube's bottom ring is the top ring
// of the shoulders (static); its top ring sits inside the head and follows
// it. The rings between are rebuilt every frame by the neck zones.
void BuildNeckAndShoulders(Builder& b, std::vector<Authoring::VertexSetDesc>& sets) {
    std::vector<std::vector<std::uint32_t>> rings(kNeckRings + 1, std::vector<std::uint32_t>(kColumns));
    for (int k = 0; k <= kNeckRings; ++k) {
        for (int c = 0; c < kColumns; ++c) {
            const Owner owner = k == kNeckRings ? Owner::Head : Owner::Neck;
            const std::uint32_t v = b.Add(NeckPoint(k, c), owner);
            b.isStatic[v] = k == 0;
            rings[k][c] = v;
        }
    }
    for (int k = 0; k < kNeckRings; ++k)
        for (int c = 0; c < kColumns; ++c)
            b.Quad(rings[k][c], rings[k][(c + 1) % kColumns], rings[k + 1][(c + 1) % kColumns], rings[k + 1][c],
                   Material::Skin);

    const int step = kColumns / kNeckLines;
    for (int i = 0; i < kNeckLines; ++i) {
        const int column = i * step;
        sets.push_back({"Neck_Upper_" + std::to_string(i), true, {rings[kNeckRings][column]}});
        sets.push_back({"Neck_Lower_" + std::to_string(i), true, {rings[0][column]}});
        Authoring::VertexSetDesc zone{"Neck_Zone_" + std::to_string(i), true, {}};
        for (int k = 1; k < kNeckRings; ++k)
            for (int c = column; c < column + step; ++c) zone.members.push_back(rings[k][c]);
        sets.push_back(zone);
    }

    std::vector<std::uint32_t> previous = rings[0];
    for (int j = 1; j <= kShoulderRows; ++j) {
        const float u = static_cast<float>(j) / kShoulderRows;
        std::vector<std::uint32_t> row(kColumns);
        for (int c = 0; c < kColumns; ++c) {
            const float theta = 2 * kPi * static_cast<float>(c) / kColumns;
            const V3 neck = NeckPoint(0, c);
            const float rx = 6.5f + 6.0f * u;
            const float ry = 7.0f + 15.0f * std::pow(std::sin(u * kPi / 2), 0.8f);
            const float z = kNeckRootPivot.z - 1.5f * u - 10.0f * std::pow(u, 4.0f);
            const V3 outer{-1.5f + rx * std::cos(theta), ry * std::sin(theta), z};
            // A curve that leaves the neck's base along the neck's own slope
            // and bends into the shoulder: no crease, so no ring in the shading.
            const V3 along = Normalize(neck - NeckPoint(1, c)) * kFilletLength;
            const float s = std::min(1.0f, u / kFilletSpan);
            const V3 p = neck * ((1 - s) * (1 - s)) + (neck + along) * (2 * s * (1 - s)) + outer * (s * s);
            const std::uint32_t v = b.Add(p, Owner::None);
            b.isStatic[v] = true;
            row[c] = v;
        }
        for (int c = 0; c < kColumns; ++c)
            b.Quad(previous[c], row[c], row[(c + 1) % kColumns], previous[(c + 1) % kColumns], Material::Skin);
        previous = row;
    }
}



}  // namespace Tavora::Tool::DemoParts
