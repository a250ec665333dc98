#include "import/landmarks.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/file_bytes.h"
#include "common/tool_error.h"
#include "demo/demo_head.h"
#include "demo/demo_head_parts.h"
#include "import/head_shape.h"
#include "import/landmark_file.h"

namespace Tavora::Tool::Import {

namespace {

using L = Landmarks;

struct Box {
    // Starts inside out, so the first Add sets both corners. A box that got no points keeps a
    // negative size.
    V3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    void Add(V3 p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    V3 Size() const { return hi - lo; }
};

Box BoxOf(const std::vector<V3>& points) {
    Box b;
    for (V3 p : points) b.Add(p);
    return b;
}

// A box without the thin outliers (ears, horns, a ponytail): the 4th to
// 96th percentile across, the 2nd to 98th along the other axes.
Box RobustBoxOf(const std::vector<V3>& points) {
    if (points.empty()) return {};
    // Sorts one coordinate and reads it at a fraction of the list, rounded down to an index: of
    // 101 points, 0.04 and 0.96 read numbers 4 and 96. With 10 points they read 0 and 8, so just
    // the highest value is dropped.
    auto range = [&](float V3::*axis, float low, float high, float& lo, float& hi) {
        std::vector<float> v;
        for (V3 p : points) v.push_back(p.*axis);
        std::sort(v.begin(), v.end());
        const auto at = [&](float q) { return v[static_cast<std::size_t>(q * static_cast<float>(v.size() - 1))]; };
        lo = at(low);
        hi = at(high);
    };
    Box b;
    range(&V3::x, 0.02f, 0.98f, b.lo.x, b.hi.x);
    range(&V3::y, 0.04f, 0.96f, b.lo.y, b.hi.y);
    // The low end is the very lowest point: the points come already cut above the neck, so the
    // bottom is that cut and no outlier.
    range(&V3::z, 0.0f, 0.98f, b.lo.z, b.hi.z);
    return b;
}

// The front-most point of the mesh near the line through (y, z) along x.
V3 FrontAt(const std::vector<V3>& positions, V3 guess, float radius) {
    // The guess comes back unchanged when no vertex lies within the radius. Its x takes no part in
    // the search.
    V3 best = guess;
    float bestX = -1e30f;
    for (V3 p : positions) {
        if (std::hypot(p.y - guess.y, p.z - guess.z) > radius) continue;
        if (p.x > bestX) {
            bestX = p.x;
            best = p;
        }
    }
    return best;
}

// How far the points reach to either side of y = mid within a band of
// heights round z: half the head's width there; 0 when none lie in it.
float HalfWidthAt(const std::vector<V3>& points, float mid, float z, float band) {
    float half = 0;
    for (V3 p : points)
        if (std::fabs(p.z - z) < band) half = std::max(half, std::fabs(p.y - mid));
    return half;
}

// Where the line through (y, z) along x leaves the surface at its front:
// false when it meets no triangle.
bool FrontOfSurface(const SourceMesh& mesh, V3 guess, float& front) {
    bool hit = false;
    for (const auto& t : mesh.triangles) {
        const V3 a = mesh.positions[t[0]], b = mesh.positions[t[1]], c = mesh.positions[t[2]];
        // Barycentric coordinates of (y, z) in the triangle seen along x.
        const float det = (b.y - a.y) * (c.z - a.z) - (c.y - a.y) * (b.z - a.z);
        if (std::fabs(det) < 1e-12f) continue;
        const float u = ((guess.y - a.y) * (c.z - a.z) - (c.y - a.y) * (guess.z - a.z)) / det;
        const float v = ((b.y - a.y) * (guess.z - a.z) - (guess.y - a.y) * (b.z - a.z)) / det;
        if (u < 0 || v < 0 || u + v > 1) continue;
        const float x = a.x + u * (b.x - a.x) + v * (c.x - a.x);
        if (!hit || x > front) front = x;
        hit = true;
    }
    return hit;
}

// The demo head as a mesh in the head's frame.
SourceMesh DemoMesh() {
    const DemoHead head = BuildDemoHead();
    SourceMesh mesh;
    // Sized before the loops because both vertex lists write by output index, the numbering the
    // triangles use too.
    mesh.positions.resize(static_cast<std::size_t>(head.topology.vertexCount));
    for (const auto& s : head.model.skinVertices)
        mesh.positions[static_cast<std::size_t>(s.output)] = {s.rest.x, s.rest.y, s.rest.z};
    for (const auto& s : head.model.staticVertices)
        mesh.positions[static_cast<std::size_t>(s.output)] = {s.position.x, s.position.y, s.position.z};
    for (const Triangle& t : head.topology.triangles) mesh.triangles.push_back({t.v[0], t.v[1], t.v[2]});
    return mesh;
}

// Strictly above: a point at exactly z is left out.
std::vector<V3> Above(const std::vector<V3>& points, float z) {
    std::vector<V3> out;
    for (V3 p : points)
        if (p.z > z) out.push_back(p);
    return out;
}

// The demo head's landmarks and the shape they are placed by: its head's
// box above its neck, its neck and its shoulders.
struct Template {
    Landmarks landmarks;
    Box head;
    NeckCut neck;
    float eyeWidth = 0;  // the head's width at the eyes' height, over its box's width
};

constexpr float kEyeWidthBand = 0.03f;  // of the height: the band of heights a width at the eyes is measured over

// The template's own neck: where FindNeck cut the demo head and found its
// shoulders, and its neck's base, when the demo head had a longer neck.
// The guesses and the confidence's bar were set on these proportions, so
// they stay fixed while the demo head's neck changes (a shorter template
// neck leans the guess towards meshes with a head on a short stalk, an
// upside-down body among them).
constexpr NeckCut kTemplateNeck{true, -8.06166649f, -16.5954704f, 12.4225006f};
constexpr V3 kTemplateNeckBase{-2.6f, 0, -15.8f};

const Template& DemoTemplate() {
    static const Template t = [] {
        const SourceMesh mesh = DemoMesh();
        Template out;
        out.landmarks = DemoLandmarks();
        out.landmarks.neckBase = kTemplateNeckBase;
        out.neck = kTemplateNeck;
        const std::vector<V3> head = Above(mesh.positions, out.neck.neckZ);
        out.head = RobustBoxOf(head);
        const V3 size = out.head.Size();
        out.eyeWidth = 2 * HalfWidthAt(head, 0.5f * (out.head.lo.y + out.head.hi.y), out.landmarks.eyeLeft.z,
                                       kEyeWidthBand * size.z) / size.y;
        return out;
    }();
    return t;
}

// Fills the optional points from the required ones.
void Derive(Landmarks& l, const std::vector<bool>& given) {
    const auto& fields = LandmarkFields();
    // given runs parallel to LandmarkFields, so a member is looked up by its row there.
    auto has = [&](V3 L::*m) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].member == m) return static_cast<bool>(given[i]);
        return false;
    };
    // The offsets below are centimetres on the demo head. Scaling them by the distance between the
    // eyes fits them to a larger or smaller face.
    const float k = HeadScale(l);
    auto fill = [&](V3 L::*m, V3 value) {
        if (!has(m)) l.*m = value;
    };
    for (int side = 0; side < 2; ++side) {
        const V3 eye = side == 0 ? l.eyeLeft : l.eyeRight;
        // y grows to the head's left, so the sign mirrors the sideways offsets. At scale 1, eyes
        // at y = 3 and -3 get inner corners at 1.7 and -1.7 and outer ones at 4.3 and -4.3.
        const float s = side == 0 ? 1.0f : -1.0f;
        fill(side == 0 ? &L::eyeLeftInner : &L::eyeRightInner, eye + V3{1.0f * k, -1.3f * s * k, 0});
        fill(side == 0 ? &L::eyeLeftOuter : &L::eyeRightOuter, eye + V3{0.6f * k, 1.3f * s * k, 0});
        fill(side == 0 ? &L::lidUpperLeft : &L::lidUpperRight, eye + V3{1.3f * k, 0, 0.47f * k});
        fill(side == 0 ? &L::lidLowerLeft : &L::lidLowerRight, eye + V3{1.26f * k, 0, -0.56f * k});
        fill(side == 0 ? &L::browInnerLeft : &L::browInnerRight, eye + V3{2.0f * k, -1.7f * s * k, 2.3f * k});
        fill(side == 0 ? &L::browMiddleLeft : &L::browMiddleRight, eye + V3{1.9f * k, 0.1f * s * k, 2.75f * k});
        fill(side == 0 ? &L::browOuterLeft : &L::browOuterRight, eye + V3{1.0f * k, 1.9f * s * k, 2.3f * k});
    }
}

}  // namespace

float HeadScale(const Landmarks& l) {
    // The demo head's eyes mirror each other across y = 0, so they lie twice one eye's y apart. If
    // that y were 3, eyes 6.6 apart would give 6.6 / 6 = 1.1. The floor keeps the scale above zero
    // when the eyes coincide.
    const float demo = 2 * DemoParts::kEyeCentre.y;
    return std::max(1e-6f, Length(l.eyeLeft - l.eyeRight) / demo);
}

Landmarks LoadLandmarks(const std::string& path, const Orientation& orientation, const SourceMesh& mesh) {
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    const Box box = BoxOf(mesh.positions);
    LandmarkPoints read = ParseLandmarkPoints(std::string(bytes.begin(), bytes.end()), path, orientation, box.lo, box.hi);
    Derive(read.points, read.given);
    return read.points;
}

Landmarks DemoLandmarks() {
    using namespace DemoParts;
    const std::vector<V3> positions = DemoMesh().positions;
    // The face: the head grid in front of the eyeballs.
    auto front = [&](float y, float z) { return FrontAt(positions, {0, y, z}, 0.3f); };
    Landmarks l{};
    const float mouthZ = -4.2f;
    l.mouthLeft = front(kMouthHalfWidth, mouthZ);
    l.mouthRight = front(-kMouthHalfWidth, mouthZ);
    l.upperLip = front(0, mouthZ + 0.35f);
    l.lowerLip = front(0, mouthZ - 0.45f);
    l.chin = front(0, mouthZ - 4.3f);
    l.noseTip = front(0, -1.3f);
    l.eyeLeft = kEyeCentre;
    l.eyeRight = Mirror(kEyeCentre);
    l.jawPivot = kJawPivot;
    l.neckBase = kNeckRootPivot;
    // Nothing counts as given, so Derive places every optional point.
    std::vector<bool> given(LandmarkFields().size(), false);
    Derive(l, given);
    // Derive must have run: the brows keep its y and z to search by and take the position of the
    // vertex found. The eye corners and lids stay where Derive put them.
    for (V3 L::*m : {&L::browInnerLeft, &L::browMiddleLeft, &L::browOuterLeft, &L::browInnerRight,
                     &L::browMiddleRight, &L::browOuterRight})
        l.*m = front((l.*m).y, (l.*m).z);
    return l;
}

namespace {

constexpr float kFar = 1e30f;  // beyond any mesh

// The head of a mesh: everything above the neck (the whole mesh when it
// has none), its box without outliers and that box's size and middle.
struct HeadFrame {
    NeckCut cut;
    std::vector<V3> points;
    Box box;
    V3 size;
    float midY = 0;
};

HeadFrame FindHead(const SourceMesh& mesh, const LandmarkEstimateRules& rules) {
    HeadFrame h;
    h.cut = FindNeck(mesh);
    h.points = Above(mesh.positions, h.cut.found ? h.cut.neckZ : h.cut.neckZ - rules.noNeckDrop);
    h.box = RobustBoxOf(h.points);
    h.size = h.box.Size();
    const V3 hs = h.size;
    const float largest = std::max({hs.x, hs.y, hs.z});
    if (h.points.empty() || !(std::min({hs.x, hs.y, hs.z}) > rules.thinnestSide * largest))
        throw ToolError("the mesh's top is flat or thin, not a head: its landmarks cannot be guessed (give --landmarks)");
    h.midY = 0.5f * (h.box.lo.y + h.box.hi.y);
    return h;
}

// The demo head's landmarks mapped from its head's box to this one's. The
// neck's base sits as far above the shoulders as the demo head's.
Landmarks MapDemoLandmarks(const HeadFrame& h, const LandmarkEstimateRules& rules) {
    const Template& demo = DemoTemplate();
    const Box& demoBox = demo.head;
    const V3 ds = demoBox.Size(), hs = h.size;
    const Box& headBox = h.box;
    auto map = [&](V3 p) {
        return V3{headBox.lo.x + (p.x - demoBox.lo.x) / ds.x * hs.x, headBox.lo.y + (p.y - demoBox.lo.y) / ds.y * hs.y,
                  headBox.lo.z + (p.z - demoBox.lo.z) / ds.z * hs.z};
    };
    Landmarks l;
    for (const LandmarkField& f : LandmarkFields()) l.*f.member = map(demo.landmarks.*f.member);
    l.neckBase.z = h.cut.found ? h.cut.shoulderZ + (demo.landmarks.neckBase.z - demo.neck.shoulderZ) / ds.z * hs.z
                               : headBox.lo.z - rules.noNeckBaseDrop * hs.z;
    // The eyes and brows spread with the head's width at their height, not
    // its box's (ears, horns or a hat may widen that).
    const float eyeWidth = 2 * HalfWidthAt(h.points, h.midY, l.eyeLeft.z, kEyeWidthBand * hs.z) / hs.y;
    if (eyeWidth > 0 && demo.eyeWidth > 0) {
        const float spread = std::min(1.0f, eyeWidth / demo.eyeWidth);
        for (V3 L::*m : {&L::eyeLeft, &L::eyeRight, &L::eyeLeftInner, &L::eyeLeftOuter, &L::eyeRightInner, &L::eyeRightOuter,
                         &L::lidUpperLeft, &L::lidLowerLeft, &L::lidUpperRight, &L::lidLowerRight, &L::browInnerLeft,
                         &L::browMiddleLeft, &L::browOuterLeft, &L::browInnerRight, &L::browMiddleRight, &L::browOuterRight})
            (l.*m).y = h.midY + ((l.*m).y - h.midY) * spread;
    }
    return l;
}

// The nose tip: the front-most point of the middle of the face between
// the eyes and the mouth.
void PlaceNoseTip(const HeadFrame& h, const LandmarkEstimateRules& rules, Landmarks& l) {
    const float band = rules.noseBand * h.size.y;
    float bestX = -kFar;
    for (V3 p : h.points)
        if (std::fabs(p.y - h.midY) <= band && p.z < l.eyeLeft.z && p.z > l.upperLip.z && p.x > bestX) {
            bestX = p.x;
            l.noseTip = p;
        }
}

struct Snaps {
    int snapped = 0, surface = 0;  // surface points found near their guess, of all of them
};

// The other surface points move onto the front of the mesh straight along
// x, keeping their height and their place across (on a coarse mesh the
// nearest vertex could take the lips and the chin to one place); where no
// triangle lies in front of one, to the front-most point over a radius
// wide enough to meet a vertex.
Snaps SnapSurfacePoints(const SourceMesh& mesh, const HeadFrame& h, const LandmarkEstimateRules& rules, Landmarks& l) {
    const std::vector<V3>& pts = mesh.positions;
    const V3 hs = h.size;
    std::vector<float> edges;
    for (const auto& t : mesh.triangles) edges.push_back(Length(pts[t[0]] - pts[t[1]]));
    std::nth_element(edges.begin(), edges.begin() + static_cast<std::ptrdiff_t>(edges.size() / 2), edges.end());
    const float radius = std::max(rules.snapRadius * hs.z, rules.snapEdges * edges[edges.size() / 2]);
    Snaps s;
    for (V3 L::*m : {&L::mouthLeft, &L::mouthRight, &L::upperLip, &L::lowerLip, &L::chin, &L::browInnerLeft,
                     &L::browMiddleLeft, &L::browOuterLeft, &L::browInnerRight, &L::browMiddleRight, &L::browOuterRight}) {
        ++s.surface;
        const V3 guess = l.*m;
        float front = 0;
        const V3 p = FrontOfSurface(mesh, guess, front) ? V3{front, guess.y, guess.z} : FrontAt(h.points, guess, radius);
        if (Length(p - guess) < rules.snapNear * hs.x) ++s.snapped;
        l.*m = p;
    }
    return s;
}

// Eyeballs that are pieces of their own, in the front upper half of the
// head on each side: the smallest ball near where the eye should be. The
// points around the eye move with it. Returns how many were found.
int FitEyeballs(const SourceMesh& mesh, const HeadFrame& h, const LandmarkEstimateRules& rules, Landmarks& l) {
    const Box& headBox = h.box;
    const V3 hs = h.size;
    int eyeParts = 0;
    const std::vector<Eyeball> balls =
        FindBalls(mesh, {headBox.lo.x + rules.eyeRegionBack * hs.x, headBox.lo.y, headBox.lo.z + rules.eyeRegionBottom * hs.z},
                  headBox.hi, rules.eyeballMinRadius * hs.z, rules.eyeballMaxRadius * hs.z);
    for (int side = 0; side < 2; ++side) {
        V3& eye = side == 0 ? l.eyeLeft : l.eyeRight;
        for (const Eyeball& ball : balls) {
            const float across = side == 0 ? ball.centre.y - h.midY : h.midY - ball.centre.y;
            if (across < rules.eyeballAcross * hs.y || Length(ball.centre - eye) > rules.eyeballReach * hs.z) continue;
            const V3 shift = ball.centre - eye;
            using Side = std::array<V3 L::*, 5>;
            static const Side kLeft{&L::eyeLeft, &L::eyeLeftInner, &L::eyeLeftOuter, &L::lidUpperLeft, &L::lidLowerLeft};
            static const Side kRight{&L::eyeRight, &L::eyeRightInner, &L::eyeRightOuter, &L::lidUpperRight,
                                     &L::lidLowerRight};
            for (V3 L::*m : side == 0 ? kLeft : kRight) l.*m += shift;
            ++eyeParts;
            break;
        }
    }
    return eyeParts;
}

// Symmetry: how far the mirrored face lies from the mesh, as a fraction of
// the head's width.
float Asymmetry(const HeadFrame& h, const LandmarkEstimateRules& rules) {
    const std::vector<V3>& headPoints = h.points;
    float asym = 0;
    int samples = 0;
    for (std::size_t i = 0; i < headPoints.size(); i += std::max<std::size_t>(1, headPoints.size() / rules.symmetrySamples)) {
        const V3 p = headPoints[i];
        const V3 q{p.x, 2 * h.midY - p.y, p.z};
        float best = kFar;
        for (V3 r : headPoints) best = std::min(best, Length(r - q));
        asym += best;
        ++samples;
    }
    return samples > 0 ? asym / static_cast<float>(samples) / std::max(rules.smallestWidth, h.size.y) : 1;
}

// The nose stands out in front of the cheeks beside it (a face); the back
// or the side of a head is rounder than that. As a fraction of the depth.
float NoseStandOut(const HeadFrame& h, const Landmarks& l, const LandmarkEstimateRules& rules) {
    const V3 hs = h.size;
    float cheekX = -kFar;
    for (V3 p : h.points) {
        const float across = std::fabs(p.y - h.midY);
        if (std::fabs(p.z - l.noseTip.z) < rules.cheekBand * hs.z && across > rules.cheekInner * hs.y && across < rules.cheekOuter * hs.y)
            cheekX = std::max(cheekX, p.x);
    }
    return cheekX > -kFar ? (l.noseTip.x - cheekX) / hs.x : 0.0f;
}

// The jaw stands out in front of the brow: the front of the middle of the
// head low down (mouth to chin) against its front at the brow, as a
// fraction of the depth. A face without a nose (a cartoon's, a muzzle)
// still juts there; the back of a head does not.
float JawStandOut(const HeadFrame& h, const LandmarkEstimateRules& rules) {
    auto frontBetween = [&](float from, float to) {
        float x = -kFar;
        for (V3 p : h.points)
            if (std::fabs(p.y - h.midY) < rules.jawBand * h.size.y && p.z > h.box.lo.z + from * h.size.z &&
                p.z < h.box.lo.z + to * h.size.z)
                x = std::max(x, p.x);
        return x;
    };
    const float jaw = frontBetween(rules.jawFrom, rules.jawTo), brow = frontBetween(rules.browFrom, rules.browTo);
    return jaw > -kFar && brow > -kFar ? (jaw - brow) / h.size.x : 0.0f;
}

// The checks of an estimate and the scores they give.
struct Checks {
    Snaps snaps;
    int eyeParts = 0;
    float asym = 0, nose = 0, jaw = 0;
    float noseScore = 0, jawScore = 0, symmetry = 0;
    float Face() const { return std::max(noseScore, jawScore); }
};

// The estimate is a human head's proportions fitted to this head's box: a
// fair guess at best, a better one where the eyeballs are pieces of their
// own (found as a mirrored pair), worse when the checks fail.
float Confidence(const HeadFrame& h, const Landmarks& l, const Checks& c, const LandmarkEstimateRules& rules) {
    const V3 hs = h.size;
    const bool eyePair = c.eyeParts == 2 && std::fabs(l.eyeLeft.z - l.eyeRight.z) < rules.eyePairGap * hs.z &&
                         std::fabs(l.eyeLeft.x - l.eyeRight.x) < rules.eyePairGap * hs.x;
    return (rules.symmetryWeight * c.symmetry + rules.noseWeight * c.Face() +
            rules.snapWeight * static_cast<float>(c.snaps.snapped) / static_cast<float>(c.snaps.surface)) *
           (eyePair ? rules.eyePairFactor : rules.noEyePairFactor) * (h.cut.found ? rules.neckFactor : rules.noNeckFactor);
}

std::string Basis(const HeadFrame& h, const Checks& c, const LandmarkEstimateRules& rules) {
    const V3 hs = h.size;
    char text[480];
    char noseText[200];
    std::snprintf(noseText, sizeof noseText,
                  "stands out %.0f%% of the head's depth in front of the cheeks and the jaw %.0f%% in front of the brow%s",
                  static_cast<double>(100 * c.nose), static_cast<double>(100 * c.jaw),
                  c.Face() < rules.doubtScore ? " (is --forward right?)" : "");
    std::snprintf(text, sizeof text,
                  "head %.3g tall above a %s at z %.3g%s; left and right sides %s (mean gap %.1f%% of the width); "
                  "the nose %s; %d of %d surface points found near their place; %d eyeballs as separate parts",
                  static_cast<double>(hs.z), h.cut.found ? "neck" : "cut (no neck found)",
                  static_cast<double>(h.cut.found ? h.cut.neckZ : h.box.lo.z),
                  hs.z < static_cast<float>(rules.humanHeadMin) || hs.z > static_cast<float>(rules.humanHeadMax)
                      ? " (a human head is about 23 cm: is --scale right?)"
                      : "",
                  c.symmetry > rules.doubtScore ? "match" : "differ", static_cast<double>(100 * c.asym), noseText,
                  c.snaps.snapped, c.snaps.surface, c.eyeParts);
    return text;
}

}  // namespace

Estimate EstimateLandmarks(const SourceMesh& mesh, const LandmarkEstimateRules& rules) {
    const HeadFrame h = FindHead(mesh, rules);
    Estimate e;
    Landmarks& l = e.landmarks;
    l = MapDemoLandmarks(h, rules);
    PlaceNoseTip(h, rules, l);
    Checks c;
    c.snaps = SnapSurfacePoints(mesh, h, rules, l);
    c.eyeParts = FitEyeballs(mesh, h, rules, l);
    c.asym = Asymmetry(h, rules);
    c.nose = NoseStandOut(h, l, rules);
    c.jaw = JawStandOut(h, rules);
    // What stands out far more than a nose does (a tube, a horn, a
    // ponytail) is not one.
    c.noseScore = Clamp01((c.nose - rules.noseMin) / rules.noseRange) *
                  (1 - SmoothStep(rules.noseMost, rules.noseMost + rules.noseMostFade, c.nose));
    c.jawScore = Clamp01((c.jaw - rules.jawMin) / rules.jawRange);
    c.symmetry = Clamp01(1 - c.asym / rules.asymRange);
    e.confidence = Confidence(h, l, c, rules);
    e.basis = Basis(h, c, rules);
    return e;
}

}  // namespace Tavora::Tool::Import
