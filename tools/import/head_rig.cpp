#include "import/head_rig.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "demo_head_parts.h"
#include "import/neck_rings.h"
#include "rigkit/surface_graph.h"

namespace Tavora::Tool::Import {

namespace {

using DemoParts::FaceMuscle;

std::vector<V3> Points(const Landmarks& l) {
    std::vector<V3> out;
    for (const LandmarkField& f : LandmarkFields()) out.push_back(l.*f.member);
    return out;
}

// The mouth's cut: where the lips' vertices come in pairs at one place
// with one material (the upper lip's and the lower one's). Its height at
// y is that of the nearest pair; a mouth that is not cut open has none,
// and the middle between the lip landmarks stands for it.
class Slit {
public:
    Slit(const SourceMesh& mesh, const Landmarks& l, float k) : guess_(0.5f * (l.upperLip.z + l.lowerLip.z)) {
        const float half = 0.5f * std::fabs(l.mouthLeft.y - l.mouthRight.y);
        const float mid = 0.5f * (l.mouthLeft.y + l.mouthRight.y);
        mid_ = mid;
        const float front = std::min(l.mouthLeft.x, l.mouthRight.x) - 0.5f * k;
        std::vector<int> material(mesh.positions.size(), -1);
        for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
            for (std::uint32_t v : mesh.triangles[t]) material[v] = mesh.triangleMaterial[t];
        std::map<std::tuple<long long, long long, long long, int>, int> seen;
        const float cell = 1e-3f * k;
        for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
            const V3 p = mesh.positions[v];
            if (std::fabs(p.y - mid) > half || std::fabs(p.z - guess_) > 0.6f * k || p.x < front) continue;
            const auto key = std::make_tuple(std::llround(p.x / cell), std::llround(p.y / cell), std::llround(p.z / cell), material[v]);
            if (++seen[key] == 2) pairs_.push_back({p.y, p.z});
        }
    }
    float Mean() const {
        if (pairs_.empty()) return guess_;
        float sum = 0;
        for (const auto& [y, z] : pairs_) sum += z;
        return sum / static_cast<float>(pairs_.size());
    }
    // The cut's height at y: a parabola through the pairs (the cut bends
    // towards the corners), fitted by least squares.
    float At(float y) const {
        if (pairs_.size() < 3) return Mean();
        double s0 = 0, s1 = 0, s2 = 0, t0 = 0, t1 = 0;
        for (const auto& [py, pz] : pairs_) {
            const double u = static_cast<double>(py - mid_) * static_cast<double>(py - mid_);
            s0 += 1;
            s1 += u;
            s2 += u * u;
            t0 += pz;
            t1 += u * pz;
        }
        const double det = s0 * s2 - s1 * s1;
        if (!(std::fabs(det) > 1e-12 * s0 * s2)) return Mean();
        const double a = (t0 * s2 - t1 * s1) / det, b = (s0 * t1 - s1 * t0) / det;
        return static_cast<float>(a + b * static_cast<double>(y - mid_) * static_cast<double>(y - mid_));
    }

private:
    float guess_, mid_ = 0;
    std::vector<std::pair<float, float>> pairs_;  // y, z
};

// The jaw's share of the skin, by the demo head's rule in the landmarks'
// terms: along the lower lip 1 in the middle, a half at the corners (the
// mouth opens as a lens and its corners do not tear), fading over the
// cheeks; further down the whole chin and jaw line; a little of the upper
// lip near the corners, so that the stretch of an opening mouth spreads
// over the skin above it; and round the bottom of the head, where front and
// back meet, a half.
struct JawRule {
    JawRule(const Landmarks& l, float midline, float slit)
        : k(HeadScale(l)), mid(midline), mouthZ(slit), pivot(l.jawPivot),
          corner(std::max(0.05f, Angle(l.mouthLeft))) {}

    // Round the vertical through the jaw's pivot, the front at 0; heads are
    // about a quarter deeper than wide, and angles are measured on the
    // circle that the head's section stretches to.
    float Angle(V3 p) const { return std::atan2(1.26f * std::fabs(p.y - mid), p.x - pivot.x); }

    float Share(V3 p, bool lowerSide) const {
        const float at = Angle(p);
        const float beyond = 1 - SmoothStep(corner, corner + 0.7f, at);
        if (!lowerSide) {
            if (p.x <= pivot.x + 0.5f * k) return 0;
            const float lip = at <= corner ? 0.5f * SmoothStep(0.3f * corner, corner, at) : 0.5f * beyond;
            return lip * (1 - SmoothStep(0, 2.6f * k, p.z - mouthZ));
        }
        float s = at <= corner ? 0.5f + 0.5f * SmoothStep(corner, 0.35f * corner, at) : 0.5f * beyond;
        const float depth = Clamp01((mouthZ - p.z) / (3.5f * k));
        const float full = corner + (1.13f - corner) * depth;
        const float deep = 1 - SmoothStep(full, full + 0.8f, at);
        s += (deep - s) * SmoothStep(0, 1, depth);
        s *= SmoothStep(pivot.x - 6.5f * k, pivot.x + 3.0f * k, p.x);
        return 0.5f + (s - 0.5f) * SmoothStep(1.5f * k, 5.0f * k, std::hypot(p.x - pivot.x, p.y - mid));
    }

    float k, mid, mouthZ;
    V3 pivot;
    float corner;
};

}  // namespace

LandmarkWarp::LandmarkWarp(const Landmarks& from, const Landmarks& to)
    : from_(Points(from)), scale_(HeadScale(to) / HeadScale(from)) {
    const std::vector<V3> target = Points(to);
    V3 a, b;
    for (std::size_t i = 0; i < target.size(); ++i) {
        a += from_[i];
        b += target[i];
    }
    const float n = static_cast<float>(target.size());
    shift_ = b * (1 / n) - a * (scale_ / n);
    for (std::size_t i = 0; i < target.size(); ++i) residual_.push_back(target[i] - (from_[i] * scale_ + shift_));
}

V3 LandmarkWarp::operator()(V3 p) const {
    // Residuals of the landmarks near p, in the demo head's centimetres.
    V3 sum;
    float weights = 0.05f;  // far from every landmark: the plain similarity
    for (std::size_t i = 0; i < from_.size(); ++i) {
        const float w = Gauss(Length(p - from_[i]), 1.5f);
        sum += residual_[i] * w;
        weights += w;
    }
    return p * scale_ + shift_ + sum * (1 / weights);
}

HeadRig PlaceHeadRig(const SourceMesh& mesh, const Landmarks& l, const HeadJoints& joints) {
    HeadRig rig;
    RigKit::RigInput& in = rig.input;
    const std::size_t n = mesh.positions.size();
    in.positions = mesh.positions;
    in.triangles = mesh.triangles;
    in.joints = joints.joints;
    in.jointWeights.assign(n, {});
    in.isStatic.assign(n, false);
    in.face.assign(n, false);
    in.jawShare.assign(n, 0.0f);
    in.lidOf.assign(n, 0);
    in.lidParam.assign(n, {0, 0});
    in.midline = 0.5f * (l.eyeLeft.y + l.eyeRight.y);

    const float k = HeadScale(l);
    const V3 mouthFront = (l.mouthLeft + l.mouthRight) * 0.5f;
    const float shoulders = l.neckBase.z - 1.5f * k;

    // Separate eyeballs: small pieces of the surface around an eye centre,
    // whether the file keeps them as meshes of their own or not.
    const RigKit::SurfaceGraph graph(mesh.positions, mesh.triangles);
    const std::vector<int> piece = graph.Pieces();
    const int pieces = piece.empty() ? 0 : *std::max_element(piece.begin(), piece.end()) + 1;
    std::vector<V3> lo(static_cast<std::size_t>(pieces), V3{1e30f, 1e30f, 1e30f}), hi(static_cast<std::size_t>(pieces), V3{-1e30f, -1e30f, -1e30f});
    for (std::size_t v = 0; v < n; ++v) {
        const V3 p = mesh.positions[v];
        V3& a = lo[static_cast<std::size_t>(piece[v])];
        V3& b = hi[static_cast<std::size_t>(piece[v])];
        a = {std::min(a.x, p.x), std::min(a.y, p.y), std::min(a.z, p.z)};
        b = {std::max(b.x, p.x), std::max(b.y, p.y), std::max(b.z, p.z)};
    }
    std::vector<int> eyeOfPiece(static_cast<std::size_t>(pieces), 0);
    for (std::size_t i = 0; i < eyeOfPiece.size(); ++i) {
        const V3 c = (lo[i] + hi[i]) * 0.5f;
        if (Length(hi[i] - lo[i]) > 5 * k) continue;
        if (Length(c - l.eyeLeft) < 1.2f * k) eyeOfPiece[i] = +1;
        else if (Length(c - l.eyeRight) < 1.2f * k) eyeOfPiece[i] = -1;
        if (eyeOfPiece[i] != 0) ++rig.eyeParts;
    }
    auto eyeOf = [&](std::size_t v) { return eyeOfPiece[static_cast<std::size_t>(piece[v])]; };
    // The jaw moves the surface that carries the lips and the small pieces
    // in the mouth; not a neck, hair or clothes modelled apart.
    const int mouthPiece = n == 0 ? -1 : piece[graph.Nearest(l.mouthLeft)];

    // The joints that move: the neck, the head and everything below them.
    std::vector<bool> moving(joints.joints.size(), false);
    for (std::size_t j = 0; j < joints.joints.size(); ++j) {
        const int parent = joints.joints[j].parent;
        moving[j] = static_cast<int>(j) == joints.neck || static_cast<int>(j) == joints.head ||
                    (parent >= 0 && moving[static_cast<std::size_t>(parent)]);
    }
    const Slit slit(mesh, l, k);
    const JawRule jaw(l, in.midline, slit.Mean());
    // Which side of the mouth a vertex on its line belongs to: where the
    // triangles round it lie (the lips of a mouth cut open share places).
    std::vector<V3> around(n);
    std::vector<int> count(n, 0);
    for (const auto& t : mesh.triangles) {
        const V3 c = (mesh.positions[t[0]] + mesh.positions[t[1]] + mesh.positions[t[2]]) * (1.0f / 3);
        for (std::uint32_t v : t) {
            around[v] += c;
            ++count[v];
        }
    }
    // Behind the lips the lining of the mouth goes with its lip: the lower
    // half with the jaw, the upper half with the head.
    const float mouthHalf = 0.5f * std::fabs(l.mouthLeft.y - l.mouthRight.y);
    const float lipsX = 0.5f * (l.upperLip.x + l.lowerLip.x), cornerX = 0.5f * (l.mouthLeft.x + l.mouthRight.x);
    auto inside = [&](V3 p) {
        const float across = (p.y - in.midline) / mouthHalf;
        return std::fabs(across) < 1.15f && p.x < lipsX + (cornerX - lipsX) * across * across - 0.15f * k &&
               p.x > l.jawPivot.x && std::fabs(p.z - jaw.mouthZ) < (0.25f + 0.45f * std::max(0.0f, 1 - across * across)) * k;
    };
    std::vector<bool> lining(n, false);  // moved by its joints alone, not by the facial muscles
    for (std::size_t v = 0; v < n; ++v) {
        const V3 p = mesh.positions[v];
        if (piece[v] != mouthPiece) continue;
        const float z = count[v] > 0 && std::fabs(p.z - jaw.mouthZ) < 0.1f * k ? around[v].z / static_cast<float>(count[v]) : p.z;
        if (inside(p)) lining[v] = true;
        else in.jawShare[v] = jaw.Share(p, z < jaw.mouthZ);
    }
    {
        // Along the lining from the roof (clearly above the cut) and from the
        // floor (clearly below): the half nearer the floor goes with the jaw,
        // the back where they meet takes a half. Each vertex is moved a
        // little towards its triangles, so that the two lips' vertices along
        // the cut stay apart.
        std::vector<V3> nudged(n);
        std::vector<std::array<std::uint32_t, 3>> inner;
        for (std::size_t v = 0; v < n; ++v)
            nudged[v] = count[v] > 0 ? mesh.positions[v] + (around[v] * (1.0f / static_cast<float>(count[v])) - mesh.positions[v]) * 0.05f
                                     : mesh.positions[v];
        for (const auto& t : mesh.triangles)
            if (lining[t[0]] && lining[t[1]] && lining[t[2]]) inner.push_back(t);
        std::vector<std::uint32_t> roof, floor;
        for (std::size_t v = 0; v < n; ++v) {
            if (!lining[v] || count[v] == 0) continue;
            const float side = slit.At(mesh.positions[v].y) - around[v].z / static_cast<float>(count[v]);
            if (side < -0.1f * k) roof.push_back(static_cast<std::uint32_t>(v));
            if (side > 0.1f * k) floor.push_back(static_cast<std::uint32_t>(v));
        }
        const RigKit::SurfaceGraph liningGraph(nudged, inner);
        const std::vector<float> fromRoof = liningGraph.Distances(roof, RigKit::kFar);
        const std::vector<float> fromFloor = liningGraph.Distances(floor, RigKit::kFar);
        for (std::size_t v = 0; v < n; ++v) {
            if (!lining[v]) continue;
            const float a = fromRoof[v], b = fromFloor[v];
            in.jawShare[v] = a == RigKit::kFar && b == RigKit::kFar ? 0.5f
                             : a == RigKit::kFar                    ? 1.0f
                             : b == RigKit::kFar                    ? 0.0f
                                                                    : SmoothStep(0.4f, 0.6f, a / std::max(1e-6f, a + b));
        }
    }
    // Small pieces in the mouth (teeth, a tongue) move as a whole, by the
    // share at their middle.
    for (std::size_t v = 0; v < n; ++v) {
        const std::size_t pi = static_cast<std::size_t>(piece[v]);
        const V3 c = (lo[pi] + hi[pi]) * 0.5f;
        if (piece[v] == mouthPiece || eyeOfPiece[pi] != 0 || Length(hi[pi] - lo[pi]) > 5 * k || Length(c - mouthFront) > 4 * k)
            continue;
        in.jawShare[v] = jaw.Share(c, c.z < jaw.mouthZ);
        lining[v] = true;
    }
    // The neck between its rings, rebuilt by the engine's neck zones; the
    // zones need the line from the neck joint to the head joint.
    std::vector<bool> eyes(n);
    for (std::size_t v = 0; v < n; ++v) eyes[v] = eyeOf(v) != 0;
    const V3 headPivot = in.joints[static_cast<std::size_t>(joints.head)].pivot;
    NeckRings neck;
    if (joints.neck >= 0) neck = FindNeckRings(mesh.positions, graph, l, headPivot, eyes);
    if (neck.sets.empty()) neck.height.assign(n, -1.0f);
    rig.neckLines = static_cast<int>(neck.lower.size());
    for (std::size_t v = 0; v < n; ++v) {
        const V3 p = mesh.positions[v];
        const int eye = eyeOf(v);
        if (eye != 0) {
            in.jointWeights[v] = {{eye > 0 ? joints.leftEye : joints.rightEye, 1.0f}};
            continue;
        }
        // Without a skeleton everything below the shoulders stays; with one,
        // what no joint of the neck and head carries (the file's weights
        // already blend the neck into the body).
        const bool still = mesh.bones.empty() ? p.z < shoulders
                                              : std::none_of(mesh.weights[v].begin(), mesh.weights[v].end(),
                                                             [&](const auto& jw) { return moving[static_cast<std::size_t>(jw.first)]; });
        if (still) {
            in.isStatic[v] = true;
            ++rig.staticVertices;
            continue;
        }
        const float along = neck.height[v];
        if (along >= 0) in.jawShare[v] = 0;
        const float s = in.jawShare[v];
        in.face[v] = along < 0 && piece[v] == mouthPiece && !lining[v] && p.x > l.jawPivot.x + 1.0f * k && p.z > l.chin.z - 1.5f * k &&
                     p.z < l.browMiddleLeft.z + 4.0f * k;

        auto& w = in.jointWeights[v];
        if (!mesh.bones.empty() && !mesh.weights[v].empty()) {
            float total = 0;
            for (const auto& [bone, weight] : mesh.weights[v]) total += weight;
            for (const auto& [bone, weight] : mesh.weights[v]) w.push_back({bone, weight / total});
        } else if (!mesh.bones.empty()) {
            w = {{joints.head, 1.0f}};
        } else {
            // Neck to head over the neck, from ring to ring where they were
            // found; the jaw's share taken from the head.
            const auto u = static_cast<std::uint32_t>(v);
            float head = SmoothStep(l.neckBase.z, headPivot.z + 1.0f * k, p.z);
            if (!neck.sets.empty())
                head = std::find(neck.upper.begin(), neck.upper.end(), u) != neck.upper.end()   ? 1.0f
                       : std::find(neck.lower.begin(), neck.lower.end(), u) != neck.lower.end() ? 0.0f
                       : along >= 0                                                             ? SmoothStep(0, 1, along)
                       : neck.Above(p) || p.z > neck.lowerZ                                     ? 1.0f
                                                                                                : 0.0f;
            if (head < 0.999f) w.push_back({joints.neck, 1 - head});
            if (head > 0.001f) w.push_back({joints.head, head});
        }
        if (joints.jawBuilt && s > 0.001f) {
            // The share of the jaw comes out of the head's weight.
            const auto head = std::find_if(w.begin(), w.end(), [&](const auto& jw) { return jw.first == joints.head; });
            if (head != w.end()) {
                const float moved = head->second * s;
                head->second -= moved;
                w.push_back({joints.jaw, moved});
            }
        }
    }

    // Upper lids: the skin above each eye's opening, down to its edge.
    const std::vector<FaceMuscle> face = DemoParts::FaceMuscles();
    const LandmarkWarp warp(DemoLandmarks(), l);
    for (int side : {+1, -1}) {
        const V3 eye = side > 0 ? l.eyeLeft : l.eyeRight;
        const V3 upper = side > 0 ? l.lidUpperLeft : l.lidUpperRight;
        const V3 lower = side > 0 ? l.lidLowerLeft : l.lidLowerRight;
        const V3 inner = side > 0 ? l.eyeLeftInner : l.eyeRightInner;
        const V3 outer = side > 0 ? l.eyeLeftOuter : l.eyeRightOuter;
        const float halfW = std::max(0.2f * k, 0.5f * std::fabs(outer.y - inner.y));
        const float centreY = 0.5f * (outer.y + inner.y);
        const float opening = std::max(0.1f * k, upper.z - lower.z);
        const float top = 0.9f * halfW;
        float lidLength = 1, pushLength = 1;
        for (const FaceMuscle& m : face)
            if (m.lid && m.side == side)
                (m.lidAxis == 0 ? lidLength : pushLength) = Length(warp(m.insertion) - warp(m.origin));
        const std::int64_t start = graph.NearestWhere(upper, [&](std::size_t v) { return in.face[v]; });
        if (start < 0) continue;
        const std::vector<float> along = graph.Distances({static_cast<std::uint32_t>(start)}, 2.0f * halfW);
        for (std::size_t v = 0; v < n; ++v) {
            const V3 p = mesh.positions[v];
            if (!in.face[v] || !(along[v] <= 2.0f * halfW) || p.x < eye.x) continue;
            const float dy = (p.y - centreY) / halfW;
            if (std::fabs(dy) >= 1 || p.z < upper.z - 0.2f * opening || p.z > upper.z + top) continue;
            const float t = Clamp01((p.z - upper.z) / top);
            const float drop = opening * (1 - t) * (1 - dy * dy);
            if (drop < 0.02f * opening) continue;
            in.lidOf[v] = side;
            in.lidParam[v] = {std::max(0.02f, drop / lidLength), std::max(0.02f, 0.25f * drop / pushLength)};
            in.face[v] = false;  // the lid muscles alone move it
            ++rig.lidVertices;
        }
    }

    // The facial muscles of the demo layout, on this face.
    in.muscles = DemoParts::PlaceFaceMuscles(face, warp, warp.Scale(), joints.head, joints.jaw);
    in.jaw = joints.jaw;
    in.sets = std::move(neck.sets);
    in.faceInfluences = 5;  // round the mouth's corners five overlap
    return rig;
}

}  // namespace Tavora::Tool::Import
