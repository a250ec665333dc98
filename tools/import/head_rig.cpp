#include "import/head_rig.h"

#include <algorithm>
#include <cmath>

#include "demo/demo_head_parts.h"
#include "import/jaw_share.h"
#include "import/lid_shells.h"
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
    // A piece of the eye covers its front (the pupil, a cornea); lids
    // modelled apart leave it open.
    std::vector<bool> coversFront(static_cast<std::size_t>(pieces), false);
    for (std::size_t v = 0; v < n; ++v)
        for (V3 centre : {l.eyeLeft, l.eyeRight}) {
            const V3 d = mesh.positions[v] - centre;
            if (d.x > 0.97f * Length(d)) coversFront[static_cast<std::size_t>(piece[v])] = true;
        }
    std::vector<int> eyeOfPiece(static_cast<std::size_t>(pieces), 0);
    for (std::size_t i = 0; i < eyeOfPiece.size(); ++i) {
        const V3 c = (lo[i] + hi[i]) * 0.5f;
        if (Length(hi[i] - lo[i]) > 5 * k || !coversFront[i]) continue;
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
    const JawShares jaw = MeasureJawShares(mesh, l, in.midline, piece, lo, hi, eyeOfPiece, mouthPiece);
    in.jawShare = jaw.share;
    const std::vector<bool>& lining = jaw.lining;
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

    // Upper lids: shells of their own around the eyeball where the file
    // has them, else the skin above each eye's opening, down to its edge.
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
        const int shells = RigLidShells(mesh.positions, mesh.triangles, piece, eyeOfPiece, eye, lower, side, 2.0f * k, lidLength, pushLength,
                                        in.lidOf, in.lidParam);
        rig.lidVertices += shells;
        if (shells > 0) continue;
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
