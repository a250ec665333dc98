#include "import/jaw_share.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>

#include "rigkit/surface_graph.h"

namespace Tavora::Tool::Import {

namespace {

using RigKit::kFar;

// The mouth's cut: where the lips' vertices come in pairs at one place
// with one material (the upper lip's and the lower one's). A mouth that
// is not cut open has none, and the middle between the lip landmarks
// stands for it.
class Slit {
public:
    Slit(const SourceMesh& mesh, const Landmarks& l, float k, const JawShareRules& rules)
        : guess_(0.5f * (l.upperLip.z + l.lowerLip.z)), rules_(rules) {
        const float half = 0.5f * std::fabs(l.mouthLeft.y - l.mouthRight.y);
        const float mid = 0.5f * (l.mouthLeft.y + l.mouthRight.y);
        mid_ = mid;
        const float front = std::min(l.mouthLeft.x, l.mouthRight.x) - rules.slitBehind * k;
        std::vector<int> material(mesh.positions.size(), -1);
        for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
            for (std::uint32_t v : mesh.triangles[t]) material[v] = mesh.triangleMaterial[t];
        std::map<std::tuple<long long, long long, long long, int>, int> seen;
        const float cell = rules.slitCell * k;
        for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
            const V3 p = mesh.positions[v];
            if (std::fabs(p.y - mid) > half || std::fabs(p.z - guess_) > rules.slitBand * k || p.x < front) continue;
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
        if (pairs_.size() < 3) return Mean();  // a parabola needs three points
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
        if (!(std::fabs(det) > rules_.slitFlat * s0 * s2)) return Mean();
        const double a = (t0 * s2 - t1 * s1) / det, b = (s0 * t1 - s1 * t0) / det;
        return static_cast<float>(a + b * static_cast<double>(y - mid_) * static_cast<double>(y - mid_));
    }

private:
    float guess_, mid_ = 0;
    const JawShareRules& rules_;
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
    JawRule(const Landmarks& l, float midline, float slit, const JawShareRules& r)
        : rules(r), k(HeadScale(l)), mid(midline), mouthZ(slit), pivot(l.jawPivot),
          corner(std::max(r.minCorner, Angle(l.mouthLeft))) {}

    // Round the vertical through the jaw's pivot, the front at 0; heads are
    // about a quarter deeper than wide, and angles are measured on the
    // circle that the head's section stretches to.
    float Angle(V3 p) const { return std::atan2(rules.depthToWidth * std::fabs(p.y - mid), p.x - pivot.x); }

    float Share(V3 p, bool lowerSide) const {
        const float at = Angle(p);
        const JawShareRules& r = rules;
        const float beyond = 1 - SmoothStep(corner, corner + r.cheekFade, at);
        if (!lowerSide) {
            if (p.x <= pivot.x + r.upperLipFront * k) return 0;
            const float lip = at <= corner ? r.cornerShare * SmoothStep(r.upperLipRise * corner, corner, at) : r.cornerShare * beyond;
            return lip * (1 - SmoothStep(0, r.upperFade * k, p.z - mouthZ));
        }
        float s = at <= corner ? r.cornerShare + (1 - r.cornerShare) * SmoothStep(corner, r.lipRise * corner, at) : r.cornerShare * beyond;
        const float depth = Clamp01((mouthZ - p.z) / (r.chinDepth * k));
        const float full = corner + (r.jawLine - corner) * depth;
        const float deep = 1 - SmoothStep(full, full + r.jawLineFade, at);
        s += (deep - s) * SmoothStep(0, 1, depth);
        s *= SmoothStep(pivot.x - r.backFrom * k, pivot.x + r.frontTo * k, p.x);
        return r.poleShare + (s - r.poleShare) * SmoothStep(r.poleFrom * k, r.poleTo * k, std::hypot(p.x - pivot.x, p.y - mid));
    }

    const JawShareRules& rules;
    float k, mid, mouthZ;
    V3 pivot;
    float corner;
};

// Per vertex: the sum of the middles of its triangles and their count.
struct Around {
    std::vector<V3> sum;
    std::vector<int> count;
    explicit Around(const SourceMesh& mesh) : sum(mesh.positions.size()), count(mesh.positions.size(), 0) {
        for (const auto& t : mesh.triangles) {
            const V3 c = (mesh.positions[t[0]] + mesh.positions[t[1]] + mesh.positions[t[2]]) * (1.0f / 3);
            for (std::uint32_t v : t) {
                sum[v] += c;
                ++count[v];
            }
        }
    }
};

// The skin of the mouth's piece: behind the lips the lining of the mouth
// (marked, its share set below), else the jaw's share by the rule. Which
// side of the mouth a vertex on its line belongs to is where the
// triangles round it lie (the lips of a mouth cut open share places).
void ShareSkin(const SourceMesh& mesh, const Landmarks& l, float midline, const std::vector<int>& piece, int mouthPiece,
               const JawRule& jaw, const Around& around, const JawShareRules& rules, JawShares& out) {
    const float k = jaw.k;
    const float mouthHalf = 0.5f * std::fabs(l.mouthLeft.y - l.mouthRight.y);
    const float lipsX = 0.5f * (l.upperLip.x + l.lowerLip.x), cornerX = 0.5f * (l.mouthLeft.x + l.mouthRight.x);
    auto inside = [&](V3 p) {
        const float across = (p.y - midline) / mouthHalf;
        return std::fabs(across) < rules.liningAcross && p.x < lipsX + (cornerX - lipsX) * across * across - rules.liningBehind * k &&
               p.x > l.jawPivot.x &&
               std::fabs(p.z - jaw.mouthZ) < (rules.liningHeight + rules.liningBulge * std::max(0.0f, 1 - across * across)) * k;
    };
    for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
        if (piece[v] != mouthPiece) continue;
        const V3 p = mesh.positions[v];
        const float z = around.count[v] > 0 && std::fabs(p.z - jaw.mouthZ) < rules.cutBand * k
                            ? around.sum[v].z / static_cast<float>(around.count[v])
                            : p.z;
        if (inside(p)) out.lining[v] = true;
        else out.share[v] = jaw.Share(p, z < jaw.mouthZ);
    }
}

// Along the lining from the roof (clearly above the cut) and from the
// floor (clearly below): the half nearer the floor goes with the jaw, the
// back where they meet takes a half. Each vertex is moved a little towards
// its triangles, so that the two lips' vertices along the cut stay apart.
void ShareLining(const SourceMesh& mesh, const Slit& slit, float k, const Around& around, const JawShareRules& rules,
                 JawShares& out) {
    const std::size_t n = mesh.positions.size();
    std::vector<V3> nudged(n);
    std::vector<std::array<std::uint32_t, 3>> inner;
    for (std::size_t v = 0; v < n; ++v) {
        const V3 p = mesh.positions[v];
        nudged[v] = around.count[v] > 0 ? p + (around.sum[v] * (1.0f / static_cast<float>(around.count[v])) - p) * rules.nudge : p;
    }
    for (const auto& t : mesh.triangles)
        if (out.lining[t[0]] && out.lining[t[1]] && out.lining[t[2]]) inner.push_back(t);
    std::vector<std::uint32_t> roof, floor;
    for (std::size_t v = 0; v < n; ++v) {
        if (!out.lining[v] || around.count[v] == 0) continue;
        const float side = slit.At(mesh.positions[v].y) - around.sum[v].z / static_cast<float>(around.count[v]);
        if (side < -rules.roofFloor * k) roof.push_back(static_cast<std::uint32_t>(v));
        if (side > rules.roofFloor * k) floor.push_back(static_cast<std::uint32_t>(v));
    }
    const RigKit::SurfaceGraph liningGraph(nudged, inner);
    const std::vector<float> fromRoof = liningGraph.Distances(roof, kFar);
    const std::vector<float> fromFloor = liningGraph.Distances(floor, kFar);
    for (std::size_t v = 0; v < n; ++v) {
        if (!out.lining[v]) continue;
        const float a = fromRoof[v], b = fromFloor[v];
        out.share[v] = a == kFar && b == kFar ? rules.meetShare
                       : a == kFar              ? 1.0f
                       : b == kFar              ? 0.0f
                                                : SmoothStep(rules.blendFrom, rules.blendTo, a / std::max(rules.tiny, a + b));
    }
}

// Small pieces in the mouth (teeth, a tongue) move as a whole, by the
// share at their middle.
void SharePiecesInMouth(const SourceMesh& mesh, const Landmarks& l, const std::vector<int>& piece, const std::vector<V3>& lo,
                        const std::vector<V3>& hi, const std::vector<int>& eyeOfPiece, int mouthPiece, const JawRule& jaw,
                        const JawShareRules& rules, JawShares& out) {
    const float k = jaw.k;
    const V3 mouthFront = (l.mouthLeft + l.mouthRight) * 0.5f;
    for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
        const std::size_t pi = static_cast<std::size_t>(piece[v]);
        const V3 c = (lo[pi] + hi[pi]) * 0.5f;
        if (piece[v] == mouthPiece || eyeOfPiece[pi] != 0 || Length(hi[pi] - lo[pi]) > static_cast<float>(rules.pieceSize) * k ||
            Length(c - mouthFront) > static_cast<float>(rules.pieceReach) * k)
            continue;
        out.share[v] = jaw.Share(c, c.z < jaw.mouthZ);
        out.lining[v] = true;
    }
}

}  // namespace

JawShares MeasureJawShares(const SourceMesh& mesh, const Landmarks& l, float midline, const std::vector<int>& piece,
                           const std::vector<V3>& lo, const std::vector<V3>& hi, const std::vector<int>& eyeOfPiece,
                           int mouthPiece, const JawShareRules& rules) {
    const std::size_t n = mesh.positions.size();
    const float k = HeadScale(l);
    JawShares out;
    out.share.assign(n, 0.0f);
    out.lining.assign(n, false);
    const Slit slit(mesh, l, k, rules);
    const JawRule jaw(l, midline, slit.Mean(), rules);
    const Around around(mesh);
    ShareSkin(mesh, l, midline, piece, mouthPiece, jaw, around, rules, out);
    ShareLining(mesh, slit, k, around, rules, out);
    SharePiecesInMouth(mesh, l, piece, lo, hi, eyeOfPiece, mouthPiece, jaw, rules, out);
    return out;
}

}  // namespace Tavora::Tool::Import
