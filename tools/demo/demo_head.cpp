// The demo head's skull and face: a latitude-longitude grid over a shaped
// ellipsoid with a mouth slit cut along one row. The eyeballs, eyelids,
// mouth cavity, neck tube and shoulders are separate pieces
// (demo_head_pieces.cpp); every skin vertex follows its joints through
// "carrier" muscles and is moved by at most five facial muscles
// (demo_rig.cpp, built by the rig builder).
#include "demo/demo_head.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "demo/demo_head_parts.h"

namespace Tavora::Tool {

using namespace DemoParts;

namespace {

float PiecewiseLinear(const std::vector<std::array<float, 2>>& points, float x) {
    if (x <= points.front()[0]) return points.front()[1];
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (x <= points[i][0]) {
            const float t = (x - points[i - 1][0]) / (points[i][0] - points[i - 1][0]);
            return points[i - 1][1] + t * (points[i][1] - points[i - 1][1]);
        }
    }
    return points.back()[1];
}


// Shape of the skull and face: an ellipsoid, narrower at the jaw, with
// features raised or sunk along its normal.
struct HeadShape {
    float mouthZ = -4.2f;

    V3 Base(float theta, float phi, V3* normal) const {
        const float cp = std::cos(phi), sp = std::sin(phi);
        const float ct = std::cos(theta), st = std::sin(theta);
        const float ax = ct > 0 ? 9.6f : 10.4f;
        const float az = sp > 0 ? 11.5f : 11.2f;
        const float zRough = az * sp;
        const float ay = 7.6f * (1 - 0.06f * SmoothStep(-2, -10, zRough));
        const V3 p{ax * cp * ct, ay * cp * st, zRough};
        *normal = Normalize(V3{p.x / (ax * ax), p.y / (ay * ay), p.z / (az * az)});
        return p;
    }

    float Features(V3 p, float theta, float phi) const {
        const float fx = std::cos(phi) * std::cos(theta);
        const float front = SmoothStep(0.3f, 0.75f, fx);
        const float y = p.y, z = p.z, ay = std::fabs(y);
        float h = 0;
        const float nose = PiecewiseLinear({{-3.0f, 0}, {-2.5f, 0.9f}, {-2.0f, 1.9f}, {-1.3f, 2.5f}, {-0.6f, 2.3f},
                                            {1.5f, 1.3f}, {3.2f, 0.55f}, {4.2f, 0.2f}, {5.0f, 0}},
                                           z);
        h += nose * Gauss(y, 0.55f + 0.5f * Gauss(z + 2.0f, 0.9f));
        h += 0.45f * Gauss(std::hypot(ay - 1.05f, z + 2.3f), 0.45f);
        // The eye sockets, with the cheeks' tops standing under them, so
        // that the eyes sit in the face rather than on it.
        h -= 1.45f * Gauss(std::hypot(ay - kEyeCentre.y, z - kEyeCentre.z), 1.35f);
        h += 0.3f * Gauss(std::hypot(ay - 3.4f, z - 0.8f), 0.8f);
        h += 0.55f * Gauss(z - 4.7f, 0.55f) * SmoothStep(0.5f, 1.5f, ay) * (1 - SmoothStep(4.6f, 6.0f, ay));
        h += 0.55f * Gauss(std::hypot(ay - 4.3f, z - 0.3f), 1.5f);
        const float lipMask = 1 - SmoothStep(1.9f, 2.7f, ay);
        h += 0.42f * Gauss(z - (mouthZ + 0.5f), 0.38f) * lipMask;
        h += 0.42f * Gauss(z - (mouthZ - 0.55f), 0.42f) * lipMask;
        h -= 0.15f * Gauss(z - mouthZ, 0.12f) * lipMask;
        h += 0.75f * Gauss(std::hypot(y, z - (mouthZ - 3.3f)), 1.4f);
        h *= front;
        // Ears on the sides, behind the jaw's hinge: tall and flat, so that
        // from the front they do not read as a swelling of the cheek.
        h += 0.7f * Gauss(z - 1.0f, 1.7f) * Gauss(std::fabs(theta) - 1.74f, 0.07f);
        return h;
    }

    V3 Point(float theta, float phi) const {
        V3 n;
        const V3 p = Base(theta, phi, &n);
        return p + n * Features(p, theta, phi);
    }
};

float RowPhi(int r) { return kPi / 2 - kPi * static_cast<float>(r) / kRows; }
float ColumnTheta(int c) {
    const float t = 2 * kPi * static_cast<float>(c) / kColumns;
    return t > kPi ? t - 2 * kPi : t;
}

// Each material's region as a signed function of a point on the surface:
// positive inside. The grid is bent so that rows run along their zero
// lines, and so the boundaries are smooth curves, not steps.
float LipsInside(V3 c, float mouthZ) {
    if (c.x <= 7.5f) return -1;
    const float ay = std::fabs(c.y);
    return 1 - (ay / 2.55f) * (ay / 2.55f) - ((c.z - mouthZ) / 0.95f) * ((c.z - mouthZ) / 0.95f);
}

float BrowInside(V3 c) {
    const float ay = std::fabs(c.y);
    if (c.x <= 5.5f || ay <= 1.3f || ay >= 5.3f) return -1;
    const float browZ = 5.0f + 0.35f * std::sin((ay - 1.3f) / 4.0f * kPi);
    return 0.62f - 0.1f * std::fabs(ay - 3.2f) - std::fabs(c.z - browZ);
}

// Hairline: high on the forehead, low at the back, above the ears.
float HairInside(V3 c) {
    const float dir = c.x / std::max(0.001f, std::hypot(c.x, c.y));
    const float hairline = 7.3f - 4.6f * (1 - dir);
    return std::min(c.z - hairline, c.z + 1.5f);
}

Material FaceMaterial(V3 c, float mouthZ) {
    if (LipsInside(c, mouthZ) > 0) return Material::Lips;
    if (BrowInside(c) > 0) return Material::Brow;
    if (HairInside(c) > 0) return Material::Hair;
    return Material::Skin;
}

// Row elevations of one column, each row moved onto the nearest material
// boundary that crosses the column between it and a neighbour. The mouth's
// row and its neighbours keep their places.
std::vector<float> ColumnPhis(const HeadShape& shape, float theta, int mouthRow) {
    std::vector<float> phi(kRows + 1);
    for (int r = 0; r <= kRows; ++r) phi[r] = RowPhi(r);
    std::vector<bool> moved(kRows + 1, false);
    const auto inside = [&](int which, float ph) {
        const V3 p = shape.Point(theta, ph);
        return which == 0 ? LipsInside(p, shape.mouthZ) : which == 1 ? BrowInside(p) : HairInside(p);
    };
    for (int which = 0; which < 3; ++which) {
        for (int r = 1; r + 1 < kRows; ++r) {
            float hi = RowPhi(r), lo = RowPhi(r + 1);
            const bool inHi = inside(which, hi) > 0, inLo = inside(which, lo) > 0;
            if (inHi == inLo) continue;
            for (int k = 0; k < 24; ++k) {  // bisection to the boundary
                const float mid = 0.5f * (hi + lo);
                ((inside(which, mid) > 0) == inHi ? hi : lo) = mid;
            }
            const float at = 0.5f * (hi + lo);
            const int nearer = RowPhi(r) - at < at - RowPhi(r + 1) ? r : r + 1;
            if (moved[nearer] || std::abs(nearer - mouthRow) <= 1) continue;
            phi[nearer] = at;
            moved[nearer] = true;
        }
    }
    return phi;
}

constexpr float kFar = 1e9f;  // farther than any height on the head

// How the head grid is laid and its jaw shares set. Lengths are in
// centimetres, angles round the head in radians from the front.
struct HeadGridRules {
    float mouthZ = -4.2f;        // cm: the slit runs along the row nearest this height at the front
    float faceFront = 0.2f;      // cosine of the angle from straight ahead within which grid vertices are face
    float cornerShare = 0.5f;    // the jaw's share at the mouth's corners
    float lipRise = 0.35f;       // of the corner's angle: along the lower lip the share is full from the middle to here
    float cheekFade = 0.7f;      // radians past the corners over which the lips' share fades out
    float chinDepth = 3.5f;      // cm below the mouth: from there down the whole jaw line follows the jaw
    float jawLine = 1.13f;       // radians: at chinDepth the full share reaches this far round
    float jawLineFade = 0.8f;    // radians past the jaw line over which the share fades out
    float backFrom = -7.0f;      // cm of x: behind this the jaw has no share
    float backTo = 2.5f;         // cm of x: in front of this it has its whole share
    float upperLipRise = 0.3f;   // of the corner's angle: the upper lip's share starts rising here
    float upperFade = 2.6f;      // cm above the mouth over which the upper lip's share fades out
    float poleShare = 0.5f;      // the share round the bottom pole, inside the neck
    float poleFrom = 1.5f;       // cm from the vertical axis: the pole's share holds out to here
    float poleTo = 5.0f;         // and has given way to the jaw line's here
};

// The grid of the head's vertices, row by row from the top pole.
struct HeadGrid {
    int mouthRow = 0;
    std::vector<std::vector<std::uint32_t>> rows;  // [row][column], the poles repeated along their rows
    std::vector<std::uint32_t> lowerRow;           // per column: the slit row's lower lip vertex (its one vertex elsewhere)
    std::vector<std::vector<float>> phis;          // per column: its rows' elevations
    float cornerTheta = 0;                         // the mouth corners' angle round the head
};

// The row nearest the mouth's height at the front.
int MouthRow(const HeadShape& shape, const HeadGridRules& rules) {
    int mouthRow = 0;
    float best = kFar;
    for (int r = 1; r < kRows; ++r) {
        const float z = shape.Point(0, RowPhi(r)).z;
        if (std::fabs(z - rules.mouthZ) < best) {
            best = std::fabs(z - rules.mouthZ);
            mouthRow = r;
        }
    }
    return mouthRow;
}

// Columns across the mouth, in order round the head: the outermost two
// are the corners, shared by both lips; the ones between get a second
// vertex for the lower lip.
std::vector<int> SeamColumns(const HeadShape& shape, int mouthRow) {
    std::vector<int> seamColumns;
    for (int c = 0; c < kColumns; ++c) {
        const V3 p = shape.Point(ColumnTheta(c), RowPhi(mouthRow));
        if (p.x > 0 && std::fabs(p.y) < kMouthHalfWidth) seamColumns.push_back(c);
    }
    std::sort(seamColumns.begin(), seamColumns.end(), [](int a, int c) { return ColumnTheta(a) < ColumnTheta(c); });
    return seamColumns;
}

// The grid's vertices: the top pole, the rows between and the bottom pole.
HeadGrid LayGrid(Builder& b, const HeadShape& shape, int mouthRow, const HeadGridRules& rules) {
    HeadGrid g;
    g.mouthRow = mouthRow;
    g.rows.assign(kRows + 1, std::vector<std::uint32_t>(kColumns));
    g.lowerRow.resize(kColumns);
    const std::uint32_t top = b.Add(shape.Point(0, kPi / 2), Owner::None);
    g.phis.resize(kColumns);
    for (int c = 0; c < kColumns; ++c) g.phis[c] = ColumnPhis(shape, ColumnTheta(c), mouthRow);
    for (int r = 1; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const float theta = ColumnTheta(c), phi = g.phis[c][r];
            const std::uint32_t v = b.Add(shape.Point(theta, phi), Owner::None);
            b.face[v] = std::cos(theta) * std::cos(phi) > rules.faceFront;
            g.rows[r][c] = v;
            if (r == mouthRow) g.lowerRow[c] = v;
        }
    }
    const std::uint32_t bottom = b.Add(shape.Point(0, -kPi / 2), Owner::None);
    for (int c = 0; c < kColumns; ++c) {
        g.rows[0][c] = top;
        g.rows[kRows][c] = bottom;
    }
    return g;
}

// Second vertices of the lower lip along the slit; the seams list both
// lips' vertices column by column.
void SplitLowerLip(Builder& b, const std::vector<int>& seamColumns, HeadGrid& g, std::vector<std::uint32_t>& upperSeam,
                   std::vector<std::uint32_t>& lowerSeam) {
    for (std::size_t i = 0; i < seamColumns.size(); ++i) {
        const int c = seamColumns[i];
        const std::uint32_t upper = g.rows[g.mouthRow][c];
        std::uint32_t lower = upper;
        if (i > 0 && i + 1 < seamColumns.size()) {
            lower = b.Add(b.positions[upper], Owner::None);
            b.face[lower] = true;
        }
        g.lowerRow[c] = lower;
        upperSeam.push_back(upper);
        lowerSeam.push_back(lower);
    }
}

// Jaw share below the mouth: 1 below it and along the jaw, fading toward
// the cheeks, the ears and the back. Along the lower lip the share falls
// from 1 in the middle to a half at the corners, so that the mouth opens
// as a lens and the corners do not tear; beyond the corners it fades to 0
// over the cheek.
void ShareJawBelowMouth(Builder& b, const HeadShape& shape, const HeadGrid& g, const HeadGridRules& rules) {
    const float cornerTheta = g.cornerTheta;
    auto lipShare = [&](float at) {
        return at <= cornerTheta ? rules.cornerShare + (1 - rules.cornerShare) * SmoothStep(cornerTheta, rules.lipRise * cornerTheta, at)
                                 : rules.cornerShare * (1 - SmoothStep(cornerTheta, cornerTheta + rules.cheekFade, at));
    };
    for (int r = g.mouthRow; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const std::uint32_t v = r == g.mouthRow ? g.lowerRow[c] : g.rows[r][c];
            const V3 p = b.positions[v];
            const float at = std::fabs(ColumnTheta(c));
            float s = lipShare(at);
            if (r > g.mouthRow) {
                // Further down the whole chin and jaw line follow the jaw.
                const float depth = Clamp01((shape.mouthZ - p.z) / rules.chinDepth);
                const float full = cornerTheta + (rules.jawLine - cornerTheta) * depth;
                const float deep = 1 - SmoothStep(full, full + rules.jawLineFade, at);
                s = s + (deep - s) * SmoothStep(0, 1.0f, depth);
                s *= SmoothStep(rules.backFrom, rules.backTo, p.x);
            }
            b.jawShare[v] = s;
        }
    }
}

// Near the corners the upper lip and the skin above it follow the jaw a
// little too, rising to the corner's half, so that the stretch of an
// opening mouth spreads over several columns instead of one triangle; 0
// above the mouth elsewhere.
void ShareJawAboveMouth(Builder& b, const HeadShape& shape, const HeadGrid& g, const HeadGridRules& rules) {
    const float cornerTheta = g.cornerTheta;
    auto upperShare = [&](float at) {
        return at <= cornerTheta ? rules.cornerShare * SmoothStep(rules.upperLipRise * cornerTheta, cornerTheta, at)
                                 : rules.cornerShare * (1 - SmoothStep(cornerTheta, cornerTheta + rules.cheekFade, at));
    };
    for (int r = 1; r <= g.mouthRow; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const std::uint32_t v = g.rows[r][c];
            if (r == g.mouthRow && g.lowerRow[c] == v) continue;  // a corner or beyond: set below the mouth
            const V3 p = b.positions[v];
            if (p.x <= 0) continue;
            b.jawShare[v] = upperShare(std::fabs(ColumnTheta(c))) * (1 - SmoothStep(0, rules.upperFade, p.z - shape.mouthZ));
        }
    }
}

// Round the bottom pole, inside the neck, the rings are too small to
// split between the jaw (front) and the head (back): they take half of
// each, fading into the share of the jaw line further out.
void ShareJawAtPole(Builder& b, const HeadGrid& g, const HeadGridRules& rules) {
    for (int r = g.mouthRow + 1; r <= kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const std::uint32_t v = g.rows[r][c];
            const V3 p = b.positions[v];
            b.jawShare[v] = rules.poleShare + (b.jawShare[v] - rules.poleShare) * SmoothStep(rules.poleFrom, rules.poleTo, std::hypot(p.x, p.y));
        }
    }
}

// The grid's triangles, each with the material at its own centre.
void StitchGrid(Builder& b, const HeadShape& shape, const HeadGrid& g) {
    // Rows moved onto a material boundary in a column.
    const auto onBoundary = [&](int r, int c) { return g.phis[c][r] != RowPhi(r); };
    const auto tri = [&](std::uint32_t i, std::uint32_t j, std::uint32_t k) {
        const V3 centre = (b.positions[i] + b.positions[j] + b.positions[k]) * (1.0f / 3);
        b.Tri(i, j, k, FaceMaterial(centre, shape.mouthZ));
    };
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const int c1 = (c + 1) % kColumns;
            // Below the slit row the quads use the lower lip's vertices.
            const auto& upperRow = r == g.mouthRow ? g.lowerRow : g.rows[r];
            const std::uint32_t a = upperRow[c], bb = upperRow[c1];
            const std::uint32_t d = g.rows[r + 1][c], e = g.rows[r + 1][c1];
            if (r == 0) {
                tri(a, e, d);
            } else if (r == kRows - 1) {
                tri(a, bb, d);
            } else if (onBoundary(r, c1) && onBoundary(r + 1, c) && !(onBoundary(r, c) && onBoundary(r + 1, c1))) {
                // A boundary that runs down from this column's lower corner
                // to the next column's upper one: split along it.
                tri(a, bb, d);
                tri(bb, e, d);
            } else {
                tri(a, bb, e);
                tri(a, e, d);
            }
        }
    }
}

// The head grid, with the mouth slit on the row nearest the mouth.
void BuildHead(Builder& b, HeadShape& shape, std::vector<std::uint32_t>& upperSeam, std::vector<std::uint32_t>& lowerSeam,
               std::vector<int>& seamColumns, const HeadGridRules& rules = {}) {
    const int mouthRow = MouthRow(shape, rules);
    shape.mouthZ = shape.Point(0, RowPhi(mouthRow)).z;
    seamColumns = SeamColumns(shape, mouthRow);
    HeadGrid g = LayGrid(b, shape, mouthRow, rules);
    SplitLowerLip(b, seamColumns, g, upperSeam, lowerSeam);
    g.cornerTheta = std::fabs(ColumnTheta(seamColumns.front()));
    ShareJawBelowMouth(b, shape, g, rules);
    ShareJawAboveMouth(b, shape, g, rules);
    ShareJawAtPole(b, g, rules);
    StitchGrid(b, shape, g);
}


}  // namespace

DemoHead BuildDemoHead() {
    DemoHead head;
    Builder b;
    HeadShape shape;
    std::vector<std::uint32_t> upperSeam, lowerSeam;
    std::vector<int> seamColumns;
    BuildHead(b, shape, upperSeam, lowerSeam, seamColumns);
    BuildMouth(b, upperSeam, lowerSeam);
    head.leftEyeCentre = kEyeCentre;
    head.rightEyeCentre = Mirror(kEyeCentre);
    BuildEye(b, kEyeCentre, Owner::LeftEye, +1);
    BuildEye(b, Mirror(kEyeCentre), Owner::RightEye, -1);
    head.eyeRadius = kEyeRadius;
    for (std::uint32_t v = 0; v < b.positions.size(); ++v) {
        if (b.rigid[v] == Owner::LeftEye || b.rigid[v] == Owner::RightEye)
            head.eyeball[b.rigid[v] == Owner::LeftEye ? 0 : 1].push_back(v);
        if (b.lidSide[v] != 0) head.lids[b.lidSide[v] > 0 ? 0 : 1].push_back(v);
    }
    std::vector<Authoring::VertexSetDesc> neckZones;
    BuildNeckAndShoulders(b, neckZones);
    head.model = Rig(b, FaceMuscles(), std::move(neckZones));
    head.topology.vertexCount = static_cast<std::uint32_t>(b.positions.size());
    head.topology.triangles = std::move(b.topology.triangles);
    return head;
}


}  // namespace Tavora::Tool
