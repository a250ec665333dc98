// Geometry and rig of the demo head. Units are centimetres; x points out of
// the face, y to the head's left, z up. The head is a latitude-longitude
// grid over a shaped ellipsoid with a mouth slit cut along one row; the
// eyeballs, eyelids, mouth cavity, neck tube and shoulders are separate
// pieces. Every skin vertex follows its joints through "carrier" muscles
// (never contracted) and is moved by at most three facial muscles.
#include "demo_head.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace Tavora::Tool {

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kColumns = 160;     // around the head, the neck and the shoulders
constexpr int kRows = 72;         // pole to pole on the head
constexpr int kNeckRings = 10;    // neck tube: ring 0 on the shoulders, the last inside the head
constexpr int kShoulderRows = 14;
constexpr int kNeckLines = 10;
constexpr float kMouthHalfWidth = 2.45f;

const V3 kNeckRootPivot{-2.6f, 0, -17.0f};
const V3 kHeadPivot{-2.6f, 0, -6.0f};
const V3 kJawPivot{-0.5f, 0, 0.5f};
const V3 kEyeCentre{6.95f, 3.2f, 2.6f};  // left eye; the right one mirrors y
constexpr float kEyeRadius = 1.25f;
constexpr float kLidRadius = 1.38f;
constexpr float kLidEdge = 20.0f * kPi / 180;      // upper lid edge, above the eye's horizon
constexpr float kLowerLidEdge = -24.0f * kPi / 180;
constexpr float kLidTop = 88.0f * kPi / 180;
constexpr float kLidDrop = 1.2f;  // lengths of the lid muscles
constexpr float kLidPush = 0.5f;

// Carrier muscles are long vertical lines through the head whose falloff
// is 1.5 - d / 100, clamped to 1: a vertex gets the weight it needs from
// where along the line its influence sits.
constexpr float kCarrierHalfLength = 400;
constexpr float kCarrierScale = 100;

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

// The falloff spline as the engine evaluates it (secant end slopes,
// central differences inside), so the generator can predict weights.
float EvaluateFalloff(const std::vector<float>& xs, const std::vector<float>& ys, float x) {
    const int n = static_cast<int>(xs.size());
    if (x <= xs[0]) return ys[0];
    if (x >= xs[n - 1]) return ys[n - 1];
    auto slope = [&](int i) {
        if (i == 0) return (ys[1] - ys[0]) / (xs[1] - xs[0]);
        if (i == n - 1) return (ys[n - 1] - ys[n - 2]) / (xs[n - 1] - xs[n - 2]);
        return (ys[i + 1] - ys[i - 1]) / (xs[i + 1] - xs[i - 1]);
    };
    int j = 0;
    while (j < n - 2 && x > xs[j + 1]) ++j;
    const float h = xs[j + 1] - xs[j];
    const float d = (ys[j + 1] - ys[j]) / h;
    const float a = x - xs[j];
    const float b = x - xs[j + 1];
    const float c2 = (slope(j + 1) - d) / (h * h);
    const float c3 = (slope(j) - d) / (h * h);
    return ys[j + 1] / h * a - ys[j] / h * b + c2 * a * a * b + c3 * a * b * b;
}

struct Influence {
    int muscle;
    float param;
};

enum class Owner { None, Neck, Head, Jaw, LeftEye, RightEye };

struct MuscleSpec {
    std::string name;
    V3 origin, insertion;
    Owner owner;
    float reach;         // falloff radius around the muscle's line
    float regionRadius;  // vertices this close to the insertion are candidates
    int side;            // +1 left half only, -1 right half only, 0 both
    int jawSide;         // +1 jaw-side vertices only, -1 head-side only, 0 both
    bool lid = false;    // moves the eyelid of its side instead of the face
    int lidAxis = 0;     // lid muscles: 0 pulls the lid down, 1 pushes it forward
};

V3 Mirror(V3 p) { return {p.x, -p.y, p.z}; }

// The expressive muscles, left ones first in each pair.
std::vector<MuscleSpec> FaceMuscles() {
    std::vector<MuscleSpec> muscles;
    auto pair = [&](const std::string& name, V3 origin, V3 insertion, Owner owner, float reach, float region,
                    int jawSide) {
        muscles.push_back({name + "_L", origin, insertion, owner, reach, region, +1, jawSide});
        muscles.push_back({name + "_R", Mirror(origin), Mirror(insertion), owner, reach, region, -1, jawSide});
    };
    pair("Frontalis", {6.0f, 3.0f, 11.5f}, {8.3f, 3.0f, 5.0f}, Owner::Head, 2.6f, 3.6f, -1);
    pair("Corrugator", {9.2f, 0.3f, 3.3f}, {8.5f, 1.9f, 4.9f}, Owner::Head, 1.6f, 2.2f, -1);
    pair("Zygomatic", {6.2f, 5.4f, 0.2f}, {8.4f, 2.45f, -4.2f}, Owner::Head, 1.8f, 2.4f, 0);
    pair("Depressor", {7.2f, 3.2f, -8.2f}, {8.4f, 2.45f, -4.3f}, Owner::Jaw, 1.6f, 2.2f, +1);
    pair("Levator", {8.8f, 1.5f, -1.4f}, {9.2f, 1.0f, -3.7f}, Owner::Head, 1.2f, 1.6f, -1);
    pair("Risorius", {5.4f, 6.6f, -4.4f}, {8.4f, 2.45f, -4.2f}, Owner::Head, 1.5f, 2.0f, 0);
    muscles.push_back({"Orbicularis_UL", {11.0f, 0.2f, -4.0f}, {9.3f, 1.4f, -3.8f}, Owner::Head, 1.6f, 2.6f, +1, -1});
    muscles.push_back({"Orbicularis_UR", {11.0f, -0.2f, -4.0f}, {9.3f, -1.4f, -3.8f}, Owner::Head, 1.6f, 2.6f, -1, -1});
    muscles.push_back({"Orbicularis_LL", {11.0f, 0.2f, -4.4f}, {9.2f, 1.4f, -4.7f}, Owner::Jaw, 1.6f, 2.6f, +1, +1});
    muscles.push_back({"Orbicularis_LR", {11.0f, -0.2f, -4.4f}, {9.2f, -1.4f, -4.7f}, Owner::Jaw, 1.6f, 2.6f, -1, +1});
    muscles.push_back({"LowerLip", {8.4f, 0, -7.2f}, {9.3f, 0, -4.8f}, Owner::Jaw, 1.8f, 2.4f, 0, +1});
    // A blink closes the upper lid with two muscles at right angles: one
    // pulls it down by the height of the eye opening, one pushes it forward
    // so that it slides over the eyeball instead of through it.
    const V3 edge = kEyeCentre + V3{kLidRadius * std::cos(kLidEdge), 0, kLidRadius * std::sin(kLidEdge)};
    const V3 below = edge - V3{0, 0, kLidDrop};
    const V3 ahead = kEyeCentre + V3{kLidPush, 0, 0};
    muscles.push_back({"Lid_L", below, edge, Owner::Head, 3.0f, 0, +1, 0, true, 0});
    muscles.push_back({"Lid_R", Mirror(below), Mirror(edge), Owner::Head, 3.0f, 0, -1, 0, true, 0});
    muscles.push_back({"LidPush_L", ahead, kEyeCentre, Owner::Head, 3.0f, 0, +1, 0, true, 1});
    muscles.push_back({"LidPush_R", Mirror(ahead), Mirror(kEyeCentre), Owner::Head, 3.0f, 0, -1, 0, true, 1});
    return muscles;
}

// Face muscles reach out from their line and fade; lids move as a whole.
void FaceFalloff(const MuscleSpec& spec, std::vector<float>& xs, std::vector<float>& ys) {
    const float r = spec.reach;
    if (spec.lid) {
        xs = {0, r, 2 * r, 3 * r};
        ys = {1, 1, 1, 0};
    } else {
        xs = {0, 0.3f * r, 0.65f * r, r, 1.4f * r};
        ys = {1, 0.93f, 0.45f, 0, 0};
    }
}

struct Builder {
    std::vector<V3> positions;
    std::vector<std::vector<Influence>> influences;
    std::vector<bool> isStatic;
    std::vector<float> jawShare;  // 0 follows the head, 1 the jaw
    std::vector<int> lidOf;       // 0 none, +1 left upper lid, -1 right upper lid
    std::vector<std::array<float, 2>> lidParam;  // down, forward
    std::vector<Owner> rigid;     // the joint a vertex follows alone, or None for the face blend
    std::vector<bool> face;       // front of the head, where facial muscles act
    Topology topology;

    std::uint32_t Add(V3 p, Owner owner) {
        positions.push_back(p);
        influences.emplace_back();
        isStatic.push_back(false);
        jawShare.push_back(owner == Owner::Jaw ? 1.0f : 0.0f);
        lidOf.push_back(0);
        lidParam.push_back({0, 0});
        rigid.push_back(owner);
        face.push_back(false);
        return static_cast<std::uint32_t>(positions.size() - 1);
    }
    void Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c, Material m) { topology.triangles.push_back({{a, b, c}, m}); }
    void Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, Material m) {
        Tri(a, b, c, m);
        Tri(a, c, d, m);
    }
};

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
        h -= 1.45f * Gauss(std::hypot(ay - kEyeCentre.y, z - kEyeCentre.z), 1.35f);
        h += 0.55f * Gauss(z - 4.7f, 0.55f) * SmoothStep(0.5f, 1.5f, ay) * (1 - SmoothStep(4.6f, 6.0f, ay));
        h += 0.55f * Gauss(std::hypot(ay - 4.3f, z - 0.3f), 1.5f);
        const float lipMask = 1 - SmoothStep(1.9f, 2.7f, ay);
        h += 0.42f * Gauss(z - (mouthZ + 0.5f), 0.38f) * lipMask;
        h += 0.42f * Gauss(z - (mouthZ - 0.55f), 0.42f) * lipMask;
        h -= 0.15f * Gauss(z - mouthZ, 0.12f) * lipMask;
        h += 0.75f * Gauss(std::hypot(y, z - (mouthZ - 3.3f)), 1.4f);
        h *= front;
        // Ears on the sides.
        h += 1.0f * Gauss(z - 0.8f, 1.4f) * Gauss(std::fabs(theta) - 1.62f, 0.1f);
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

Material FaceMaterial(V3 c, float mouthZ) {
    const float fx = c.x;
    const float ay = std::fabs(c.y);
    if (fx > 5.5f) {
        const float lip = (ay / 2.55f) * (ay / 2.55f) + ((c.z - mouthZ) / 0.95f) * ((c.z - mouthZ) / 0.95f);
        if (lip < 1 && fx > 7.5f) return Material::Lips;
        const float browZ = 5.0f + 0.35f * std::sin((ay - 1.3f) / 4.0f * kPi);
        if (ay > 1.3f && ay < 5.3f && std::fabs(c.z - browZ) < 0.62f - 0.1f * std::fabs(ay - 3.2f)) return Material::Brow;
    }
    // Hairline: high on the forehead, low at the back, above the ears.
    const float dir = c.x / std::max(0.001f, std::hypot(c.x, c.y));
    const float hairline = 7.3f - 4.6f * (1 - dir);
    if (c.z > hairline && c.z > -1.5f) return Material::Hair;
    return Material::Skin;
}

// The head grid, with the mouth slit on the row nearest the mouth.
void BuildHead(Builder& b, HeadShape& shape, std::vector<std::uint32_t>& upperSeam, std::vector<std::uint32_t>& lowerSeam,
               std::vector<int>& seamColumns) {
    int mouthRow = 0;
    float best = 1e9f;
    for (int r = 1; r < kRows; ++r) {
        const float z = shape.Point(0, RowPhi(r)).z;
        if (std::fabs(z + 4.2f) < best) {
            best = std::fabs(z + 4.2f);
            mouthRow = r;
        }
    }
    shape.mouthZ = shape.Point(0, RowPhi(mouthRow)).z;

    // Columns across the mouth: the outermost two are the corners, shared
    // by both lips; the ones between get a second vertex for the lower lip.
    for (int c = 0; c < kColumns; ++c) {
        const V3 p = shape.Point(ColumnTheta(c), RowPhi(mouthRow));
        if (p.x > 0 && std::fabs(p.y) < kMouthHalfWidth) seamColumns.push_back(c);
    }
    std::sort(seamColumns.begin(), seamColumns.end(), [](int a, int c) { return ColumnTheta(a) < ColumnTheta(c); });

    std::vector<std::vector<std::uint32_t>> grid(kRows + 1, std::vector<std::uint32_t>(kColumns));
    std::vector<std::uint32_t> lowerRow(kColumns);
    const std::uint32_t top = b.Add(shape.Point(0, kPi / 2), Owner::None);
    for (int r = 1; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const float theta = ColumnTheta(c), phi = RowPhi(r);
            const std::uint32_t v = b.Add(shape.Point(theta, phi), Owner::None);
            b.face[v] = std::cos(theta) * std::cos(phi) > 0.2f;
            grid[r][c] = v;
            if (r == mouthRow) lowerRow[c] = v;
        }
    }
    const std::uint32_t bottom = b.Add(shape.Point(0, -kPi / 2), Owner::None);
    for (int c = 0; c < kColumns; ++c) {
        grid[0][c] = top;
        grid[kRows][c] = bottom;
    }
    // Second vertices of the lower lip along the slit.
    for (std::size_t i = 0; i < seamColumns.size(); ++i) {
        const int c = seamColumns[i];
        const std::uint32_t upper = grid[mouthRow][c];
        std::uint32_t lower = upper;
        if (i > 0 && i + 1 < seamColumns.size()) {
            lower = b.Add(b.positions[upper], Owner::None);
            b.face[lower] = true;
        }
        lowerRow[c] = lower;
        upperSeam.push_back(upper);
        lowerSeam.push_back(lower);
    }

    // Jaw share: 1 below the mouth and along the jaw, fading toward the
    // cheeks, the ears and the back; 0 above the mouth.
    const float cornerTheta = std::fabs(ColumnTheta(seamColumns.front()));
    for (int r = mouthRow; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const std::uint32_t v = r == mouthRow ? lowerRow[c] : grid[r][c];
            const V3 p = b.positions[v];
            const float at = std::fabs(ColumnTheta(c));
            float s;
            if (r == mouthRow) {
                const bool inSlit = std::find(seamColumns.begin(), seamColumns.end(), c) != seamColumns.end();
                const bool corner = c == seamColumns.front() || c == seamColumns.back();
                s = inSlit ? (corner ? 0.5f : 1.0f) : 0.5f * (1 - SmoothStep(cornerTheta, cornerTheta + 0.4f, at));
            } else {
                const float depth = Clamp01((shape.mouthZ - p.z) / 3.5f);
                const float full = cornerTheta + (1.13f - cornerTheta) * depth;
                s = 1 - SmoothStep(full, full + 0.45f, at);
                s *= SmoothStep(-3.5f, 0.5f, p.x);
            }
            b.jawShare[v] = s;
        }
    }

    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const int c1 = (c + 1) % kColumns;
            // Below the slit row the quads use the lower lip's vertices.
            const auto& upperRow = grid[r];
            std::uint32_t a = upperRow[c], bb = upperRow[c1];
            if (r == mouthRow) {
                a = lowerRow[c];
                bb = lowerRow[c1];
            }
            const std::uint32_t d = grid[r + 1][c], e = grid[r + 1][c1];
            const V3 centre = (b.positions[a] + b.positions[bb] + b.positions[d] + b.positions[e]) * 0.25f;
            const Material m = FaceMaterial(centre, shape.mouthZ);
            if (r == 0)
                b.Tri(a, e, d, m);
            else if (r == kRows - 1)
                b.Tri(a, bb, d, m);
            else
                b.Quad(a, bb, e, d, m);
        }
    }
}

// Behind the lips: a pouch from the upper lip to the lower one, with a band
// of teeth on each side.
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
    for (std::size_t i = 0; i + 1 < n; ++i) {
        for (int k = 0; k < 2 * kDepth; ++k) {
            const int band = std::min(k, 2 * kDepth - 1 - k);
            const Material m = band == 0 ? Material::MouthInside : band == 1 ? Material::Teeth : Material::MouthInside;
            b.Quad(strips[i][k], strips[i][k + 1], strips[i + 1][k + 1], strips[i + 1][k], m);
        }
    }
}

void BuildEye(Builder& b, V3 centre, Owner owner, int side) {
    constexpr int kRings = 14, kAround = 18;
    std::vector<std::vector<std::uint32_t>> grid(kRings + 1, std::vector<std::uint32_t>(kAround));
    for (int r = 0; r <= kRings; ++r) {
        const float alpha = kPi * static_cast<float>(r) / kRings;
        for (int c = 0; c < kAround; ++c) {
            const float beta = 2 * kPi * static_cast<float>(c) / kAround;
            if ((r == 0 || r == kRings) && c > 0) {
                grid[r][c] = grid[r][0];
                continue;
            }
            const V3 d{std::cos(alpha), std::sin(alpha) * std::cos(beta), std::sin(alpha) * std::sin(beta)};
            grid[r][c] = b.Add(centre + d * kEyeRadius, owner);
        }
    }
    for (int r = 0; r < kRings; ++r) {
        const float alpha = 180.0f * (static_cast<float>(r) + 0.5f) / kRings;
        const Material m = alpha < 14 ? Material::Pupil : alpha < 34 ? Material::Iris : Material::EyeWhite;
        for (int c = 0; c < kAround; ++c) {
            const int c1 = (c + 1) % kAround;
            if (r == 0)
                b.Tri(grid[0][0], grid[1][c], grid[1][c1], m);
            else if (r == kRings - 1)
                b.Tri(grid[r][c], grid[kRings][0], grid[r][c1], m);
            else
                b.Quad(grid[r][c], grid[r + 1][c], grid[r + 1][c1], grid[r][c1], m);
        }
    }

    // Lids: shells just outside the eyeball, open between their edges.
    auto shell = [&](float e0, float e1, bool upper) {
        constexpr int kLidRows = 7, kLidColumns = 16;
        std::vector<std::vector<std::uint32_t>> lid(kLidRows + 1, std::vector<std::uint32_t>(kLidColumns + 1));
        for (int r = 0; r <= kLidRows; ++r) {
            const float e = e0 + (e1 - e0) * static_cast<float>(r) / kLidRows;
            for (int c = 0; c <= kLidColumns; ++c) {
                const float a = (-95.0f + 190.0f * static_cast<float>(c) / kLidColumns) * kPi / 180;
                const V3 d{std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
                const std::uint32_t v = b.Add(centre + d * kLidRadius, Owner::Head);
                if (upper) {
                    // Closed, the lid spans from its top down to the lower
                    // lid's edge; each vertex moves to its place there.
                    const float closed = kLowerLidEdge + (e - kLidEdge) * (kLidTop - kLowerLidEdge) / (kLidTop - kLidEdge);
                    const float dz = kLidRadius * (std::sin(e) - std::sin(closed));
                    // Only x and z move: x is chosen to keep the vertex on the shell.
                    const float y = kLidRadius * std::cos(e) * std::sin(a), z = kLidRadius * std::sin(closed);
                    const float x = std::sqrt(std::max(0.0f, kLidRadius * kLidRadius - y * y - z * z));
                    const float dx = x - kLidRadius * std::cos(e) * std::cos(a);
                    b.lidOf[v] = side;
                    b.lidParam[v] = {std::max(0.02f, dz / kLidDrop), std::max(0.02f, dx / kLidPush)};
                }
                lid[r][c] = v;
            }
        }
        for (int r = 0; r < kLidRows; ++r)
            for (int c = 0; c < kLidColumns; ++c)
                b.Quad(lid[r][c], lid[r][c + 1], lid[r + 1][c + 1], lid[r + 1][c], Material::Skin);
    };
    shell(kLidEdge, kLidTop, true);
    shell(kLowerLidEdge, -kLidTop, false);
}

V3 NeckPoint(int ring, int column) {
    const float u = static_cast<float>(ring) / kNeckRings;
    const float theta = 2 * kPi * static_cast<float>(column) / kColumns;
    const float flare = 1 + 0.3f * std::pow(1 - u, 3.0f);
    const float z = kNeckRootPivot.z + (-4.5f - kNeckRootPivot.z) * u;
    return {kNeckRootPivot.x + 5.6f * flare * std::cos(theta), 6.2f * flare * std::sin(theta), z};
}

// The neck tube and the shoulders. The tube's bottom ring is the top ring
// of the shoulders (static); its top ring sits inside the head and follows
// it. The rings between are rebuilt every frame by the neck zones.
void BuildNeckAndShoulders(Builder& b, ModelKit::ModelDesc& model) {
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
        model.vertexSets.push_back({"Neck_Upper_" + std::to_string(i), true, {rings[kNeckRings][column]}, {}});
        model.vertexSets.push_back({"Neck_Lower_" + std::to_string(i), true, {rings[0][column]}, {}});
        ModelKit::VertexSetDesc zone{"Neck_Zone_" + std::to_string(i), true, {}, {}};
        for (int k = 1; k < kNeckRings; ++k)
            for (int c = column; c < column + step; ++c) zone.members.push_back(rings[k][c]);
        model.vertexSets.push_back(zone);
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
            const float blend = SmoothStep(0, 0.35f, u);
            const V3 outer{-1.5f + rx * std::cos(theta), ry * std::sin(theta), z};
            const std::uint32_t v = b.Add(Lerp(neck, outer, blend), Owner::None);
            b.isStatic[v] = true;
            row[c] = v;
        }
        for (int c = 0; c < kColumns; ++c)
            b.Quad(previous[c], row[c], row[(c + 1) % kColumns], previous[(c + 1) % kColumns], Material::Skin);
        previous = row;
    }
}

Math3D::Matrix43 Translation(V3 t) { return {{1, 0, 0, 0, 1, 0, 0, 0, 1, t.x, t.y, t.z}}; }

struct CarrierSet {
    int neck, head, jaw, leftEye, rightEye;
};

// The influence on a carrier that gives weight w (0 < w <= 1) to a vertex
// at p: the spot on the line at distance 150 - 100 w from it.
Influence CarrierInfluence(int muscle, V3 p, float w) {
    const float h = std::hypot(p.x, p.y);
    const float d = std::max(h, (1.5f - w) * kCarrierScale);
    const float along = std::sqrt(std::max(0.0f, d * d - h * h));
    const float z = p.z + along;
    return {muscle, (z + kCarrierHalfLength) / (2 * kCarrierHalfLength)};
}

void Rig(Builder& b, const std::vector<MuscleSpec>& face, ModelKit::ModelDesc& model, CarrierSet& carriers) {
    // Muscles: carriers first, then the face.
    auto carrier = [&](const std::string& name) {
        ModelKit::MuscleDesc m;
        m.name = name;
        m.origin = {0, 0, -kCarrierHalfLength};
        m.insertion = {0, 0, kCarrierHalfLength};
        m.knotX = {-kCarrierScale, 0, 1.5f * kCarrierScale};
        m.knotY = {2.5f, 1.5f, 0};
        model.muscles.push_back(m);
        return static_cast<int>(model.muscles.size() - 1);
    };
    carriers.neck = carrier("Skin_Neck");
    carriers.head = carrier("Skin_Head");
    carriers.jaw = carrier("Skin_Jaw");
    carriers.leftEye = carrier("Eyeball_L");
    carriers.rightEye = carrier("Eyeball_R");
    const int firstFace = static_cast<int>(model.muscles.size());
    for (const MuscleSpec& spec : face) {
        ModelKit::MuscleDesc m;
        m.name = spec.name;
        m.origin = {spec.origin.x, spec.origin.y, spec.origin.z};
        m.insertion = {spec.insertion.x, spec.insertion.y, spec.insertion.z};
        FaceFalloff(spec, m.knotX, m.knotY);
        model.muscles.push_back(m);
    }

    for (std::size_t v = 0; v < b.positions.size(); ++v) {
        if (b.isStatic[v]) continue;
        const V3 p = b.positions[v];
        auto& list = b.influences[v];
        switch (b.rigid[v]) {
            case Owner::Neck: list.push_back(CarrierInfluence(carriers.neck, p, 1)); break;
            case Owner::Head: list.push_back(CarrierInfluence(carriers.head, p, 1)); break;
            case Owner::Jaw: list.push_back(CarrierInfluence(carriers.jaw, p, 1)); break;
            case Owner::LeftEye: list.push_back(CarrierInfluence(carriers.leftEye, p, 1)); break;
            case Owner::RightEye: list.push_back(CarrierInfluence(carriers.rightEye, p, 1)); break;
            case Owner::None: {
                const float s = b.jawShare[v];
                if (s < 0.99f) list.push_back(CarrierInfluence(carriers.head, p, 1 - s));
                if (s > 0.01f) list.push_back(CarrierInfluence(carriers.jaw, p, s));
                break;
            }
        }

        // Facial muscles: the three strongest that reach the vertex.
        struct Candidate {
            Influence influence;
            float strength;
        };
        std::vector<Candidate> candidates;
        for (std::size_t m = 0; m < face.size(); ++m) {
            const MuscleSpec& spec = face[m];
            const int index = firstFace + static_cast<int>(m);
            if (spec.lid) {
                if (b.lidOf[v] == spec.side) candidates.push_back({{index, b.lidParam[v][spec.lidAxis]}, 1.0f});
                continue;
            }
            if (!b.face[v]) continue;
            if (spec.side > 0 && p.y < -0.01f) continue;
            if (spec.side < 0 && p.y > 0.01f) continue;
            const float s = b.jawShare[v];
            if (spec.jawSide > 0 && s < 0.5f) continue;
            if (spec.jawSide < 0 && s >= 0.5f) continue;
            if (Length(p - spec.insertion) > spec.regionRadius) continue;
            const V3 axis = spec.insertion - spec.origin;
            const float param = std::clamp(Dot(p - spec.origin, axis) / Dot(axis, axis), 0.05f, 1.0f);
            std::vector<float> xs, ys;
            FaceFalloff(spec, xs, ys);
            const float d = Length(p - (spec.origin + axis * param));
            if (d >= xs.back()) continue;
            const float w = std::clamp(EvaluateFalloff(xs, ys, d), 0.0f, 1.0f);
            if (w * param < 0.02f) continue;
            candidates.push_back({{index, param}, w * w * param});
        }
        std::sort(candidates.begin(), candidates.end(),
                  [](const Candidate& a, const Candidate& c) { return a.strength > c.strength; });
        for (std::size_t i = 0; i < candidates.size() && i < 3; ++i) list.push_back(candidates[i].influence);
    }

    for (std::size_t v = 0; v < b.positions.size(); ++v) {
        const Math3D::Vec3 p{b.positions[v].x, b.positions[v].y, b.positions[v].z};
        if (b.isStatic[v]) {
            model.staticVertices.push_back({static_cast<std::int32_t>(v), p});
            continue;
        }
        ModelKit::SkinVertexDesc skin;
        skin.output = static_cast<std::int32_t>(v);
        skin.rest = p;
        for (const Influence& i : b.influences[v]) skin.influences.push_back({i.muscle, i.param, 1.0f});
        model.skinVertices.push_back(skin);
    }

    // Joints: the neck root carries the neck, the head everything above it.
    std::vector<std::int32_t> headMuscles{carriers.head}, jawMuscles{carriers.jaw};
    for (std::size_t m = 0; m < face.size(); ++m)
        (face[m].owner == Owner::Jaw ? jawMuscles : headMuscles).push_back(firstFace + static_cast<int>(m));
    auto joint = [&](const char* name, std::int32_t parent, V3 pivot, std::int32_t tag, std::vector<std::int32_t> muscles) {
        ModelKit::JointDesc j;
        j.name = name;
        j.parent = parent;
        j.frame = Translation(pivot);
        j.inverseFrame = Translation(pivot * -1);
        j.tag = tag;
        j.muscles = std::move(muscles);
        model.joints.push_back(j);
    };
    joint(kNeckJoint, -1, kNeckRootPivot, 4, {carriers.neck});
    joint(kHeadJoint, 0, kHeadPivot, 3, headMuscles);
    joint(kJawJoint, 1, kJawPivot, 0, jawMuscles);
    joint(kLeftEyeJoint, 1, kEyeCentre, 1, {carriers.leftEye});
    joint(kRightEyeJoint, 1, Mirror(kEyeCentre), 2, {carriers.rightEye});

    // Sets a host can use to find the parts.
    auto set = [&](const std::string& name, auto predicate) {
        ModelKit::VertexSetDesc s{name, false, {}, {}};
        for (std::size_t v = 0; v < b.positions.size(); ++v)
            if (predicate(v)) s.members.push_back(static_cast<std::uint32_t>(v));
        model.vertexSets.push_back(s);
    };
    set("Shoulders", [&](std::size_t v) { return b.isStatic[v]; });
    set("Eye_L", [&](std::size_t v) { return b.rigid[v] == Owner::LeftEye; });
    set("Eye_R", [&](std::size_t v) { return b.rigid[v] == Owner::RightEye; });
    set("Jaw", [&](std::size_t v) { return !b.isStatic[v] && b.jawShare[v] >= 0.5f; });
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
    head.model.flags = 1;  // falloff curves; weights computed at load
    BuildNeckAndShoulders(b, head.model);
    CarrierSet carriers{};
    Rig(b, FaceMuscles(), head.model, carriers);
    head.topology.vertexCount = static_cast<std::uint32_t>(b.positions.size());
    head.topology.triangles = std::move(b.topology.triangles);
    return head;
}

}  // namespace Tavora::Tool
