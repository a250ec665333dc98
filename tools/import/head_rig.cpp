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

constexpr float kWarpReach = 1.5f;       // demo head centimetres: the spread of a landmark's pull on the points near it
constexpr float kWarpFarWeight = 0.05f;  // the plain similarity's weight against the landmarks' pulls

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
    float weights = kWarpFarWeight;  // far from every landmark: the plain similarity
    for (std::size_t i = 0; i < from_.size(); ++i) {
        const float w = Gauss(Length(p - from_[i]), kWarpReach);
        sum += residual_[i] * w;
        weights += w;
    }
    return p * scale_ + shift_ + sum * (1 / weights);
}

namespace {

constexpr float kFar = 1e30f;  // beyond any mesh: the corner of an empty box

// The surface's connected pieces and what each one is.
struct Pieces {
    std::vector<int> of;            // per vertex: its piece
    std::vector<V3> lo, hi;         // per piece: its bounding box
    std::vector<int> eye;           // per piece: +1 the left eyeball, -1 the right, 0 neither
    int mouth = -1;                 // the piece that carries the lips; -1 for an empty mesh
    int EyeOf(std::size_t v) const { return eye[static_cast<std::size_t>(of[v])]; }
};

RigKit::RigInput StartInput(const SourceMesh& mesh, const Landmarks& l, const HeadJoints& joints) {
    RigKit::RigInput in;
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
    return in;
}

void MeasurePieceBoxes(const std::vector<V3>& positions, Pieces& pieces) {
    const int count = pieces.of.empty() ? 0 : *std::max_element(pieces.of.begin(), pieces.of.end()) + 1;
    pieces.lo.assign(static_cast<std::size_t>(count), V3{kFar, kFar, kFar});
    pieces.hi.assign(static_cast<std::size_t>(count), V3{-kFar, -kFar, -kFar});
    for (std::size_t v = 0; v < positions.size(); ++v) {
        const V3 p = positions[v];
        V3& a = pieces.lo[static_cast<std::size_t>(pieces.of[v])];
        V3& b = pieces.hi[static_cast<std::size_t>(pieces.of[v])];
        a = {std::min(a.x, p.x), std::min(a.y, p.y), std::min(a.z, p.z)};
        b = {std::max(b.x, p.x), std::max(b.y, p.y), std::max(b.z, p.z)};
    }
}

// Separate eyeballs: small pieces of the surface around an eye centre,
// whether the file keeps them as meshes of their own or not. A piece of
// the eye covers its front (the pupil, a cornea); lids modelled apart
// leave it open.
int FindEyePieces(const std::vector<V3>& positions, const Landmarks& l, float k, const HeadRigRules& rules, Pieces& pieces) {
    std::vector<bool> coversFront(pieces.lo.size(), false);
    for (std::size_t v = 0; v < positions.size(); ++v)
        for (V3 centre : {l.eyeLeft, l.eyeRight}) {
            const V3 d = positions[v] - centre;
            if (d.x > rules.eyeFrontCos * Length(d)) coversFront[static_cast<std::size_t>(pieces.of[v])] = true;
        }
    int eyeParts = 0;
    pieces.eye.assign(pieces.lo.size(), 0);
    for (std::size_t i = 0; i < pieces.eye.size(); ++i) {
        const V3 c = (pieces.lo[i] + pieces.hi[i]) * 0.5f;
        if (Length(pieces.hi[i] - pieces.lo[i]) > static_cast<float>(rules.eyePieceSize) * k || !coversFront[i]) continue;
        if (Length(c - l.eyeLeft) < rules.eyePieceReach * k) pieces.eye[i] = +1;
        else if (Length(c - l.eyeRight) < rules.eyePieceReach * k) pieces.eye[i] = -1;
        if (pieces.eye[i] != 0) ++eyeParts;
    }
    return eyeParts;
}

// The joints that move: the neck, the head and everything below them.
std::vector<bool> MovingJoints(const HeadJoints& joints) {
    std::vector<bool> moving(joints.joints.size(), false);
    for (std::size_t j = 0; j < joints.joints.size(); ++j) {
        const int parent = joints.joints[j].parent;
        moving[j] = static_cast<int>(j) == joints.neck || static_cast<int>(j) == joints.head ||
                    (parent >= 0 && moving[static_cast<std::size_t>(parent)]);
    }
    return moving;
}

// The neck between its rings, rebuilt by the engine's neck zones; the
// zones need the line from the neck joint to the head joint.
NeckRings PlaceNeck(const SourceMesh& mesh, const RigKit::SurfaceGraph& graph, const Landmarks& l, const HeadJoints& joints,
                    V3 headPivot, const Pieces& pieces) {
    const std::size_t n = mesh.positions.size();
    std::vector<bool> eyes(n);
    for (std::size_t v = 0; v < n; ++v) eyes[v] = pieces.EyeOf(v) != 0;
    NeckRings neck;
    if (joints.neck >= 0) neck = FindNeckRings(mesh.positions, graph, l, headPivot, eyes);
    if (neck.sets.empty()) neck.height.assign(n, -1.0f);
    return neck;
}

// The neck's zones take no share of the jaw; the skin above them does, up
// to all of it under the chin. On a coarse mesh one edge may run from the
// jaw's corner straight to the neck, and a whole share there folds the skin
// along that edge as the jaw opens. Under the mouth the share is scaled by
// how far the way over the surface from the neck is, of the way from the
// neck to the chin, so that it fades over the whole stretch between them.
void FadeJawIntoNeck(const SourceMesh& mesh, const RigKit::SurfaceGraph& graph, const Landmarks& l, const NeckRings& neck,
                     const Pieces& pieces, const std::vector<bool>& lining, float k, const HeadRigRules& rules,
                     std::vector<float>& share) {
    std::vector<std::uint32_t> zone;
    for (std::size_t v = 0; v < neck.height.size(); ++v)
        if (neck.height[v] >= 0) zone.push_back(static_cast<std::uint32_t>(v));
    const std::int64_t chin = graph.NearestWhere(l.chin, [&](std::size_t v) { return pieces.of[v] == pieces.mouth; });
    if (zone.empty() || chin < 0) return;
    const float limit = rules.jawFadeReach * k;  // each way on its own
    const std::vector<float> fromNeck = graph.Distances(zone, limit);
    const std::vector<float> fromChin = graph.Distances({static_cast<std::uint32_t>(chin)}, limit);
    for (std::size_t v = 0; v < share.size(); ++v) {
        const float a = fromNeck[v], b = fromChin[v];
        if (share[v] <= 0 || neck.height[v] >= 0 || lining[v] || mesh.positions[v].z > l.lowerLip.z || !(a < limit) ||
            !(b < limit))
            continue;
        share[v] *= SmoothStep(0, 1, a / std::max(rules.jawFadeLeast * k, a + b));
    }
}

// What the skinning below leaves still: without a skeleton everything
// below the shoulders; with one, what no joint of the neck and head
// carries (the file's weights already blend the neck into the body).
bool StaysStill(const SourceMesh& mesh, std::size_t v, float shoulders, const std::vector<bool>& moving) {
    return mesh.bones.empty() ? mesh.positions[v].z < shoulders
                              : std::none_of(mesh.weights[v].begin(), mesh.weights[v].end(),
                                             [&](const auto& jw) { return moving[static_cast<std::size_t>(jw.first)]; });
}

// Neck to head over the neck, from ring to ring where they were found:
// the head's weight of a vertex without a skeleton.
float HeadWeight(V3 p, std::uint32_t u, float along, const Landmarks& l, const NeckRings& neck, V3 headPivot, float k,
                 const HeadRigRules& rules) {
    float head = SmoothStep(l.neckBase.z, headPivot.z + rules.neckBlendTop * k, p.z);
    if (!neck.sets.empty())
        head = std::find(neck.upper.begin(), neck.upper.end(), u) != neck.upper.end()   ? 1.0f
               : std::find(neck.lower.begin(), neck.lower.end(), u) != neck.lower.end() ? 0.0f
               : along >= 0                                                             ? SmoothStep(0, 1, along)
               : neck.Above(p) || p.z > neck.lowerZ                                     ? 1.0f
                                                                                        : 0.0f;
    return head;
}

// The share of the jaw comes out of the head's weight.
void ShareJaw(std::vector<std::pair<int, float>>& w, float share, const HeadJoints& joints) {
    const auto head = std::find_if(w.begin(), w.end(), [&](const auto& jw) { return jw.first == joints.head; });
    if (head != w.end()) {
        const float moved = head->second * share;
        head->second -= moved;
        w.push_back({joints.jaw, moved});
    }
}

// Everything one vertex's skinning needs beyond the vertex itself.
struct SkinContext {
    const SourceMesh& mesh;
    const Landmarks& l;
    const HeadJoints& joints;
    const Pieces& pieces;
    const std::vector<bool>& lining;
    const NeckRings& neck;
    const std::vector<bool>& moving;
    V3 headPivot;
    float k;
    const HeadRigRules& rules;
};

// The skin weights of vertex v: an eye joint, nothing (still), or the
// file's weights, the head's or the neck's and head's shares, the jaw's
// share taken from the head.
void SkinVertex(const SkinContext& c, std::size_t v, RigKit::RigInput& in, HeadRig& rig) {
    const HeadRigRules& rules = c.rules;
    const float k = c.k;
    const V3 p = c.mesh.positions[v];
    const int eye = c.pieces.EyeOf(v);
    if (eye != 0) {
        in.jointWeights[v] = {{eye > 0 ? c.joints.leftEye : c.joints.rightEye, 1.0f}};
        return;
    }
    if (StaysStill(c.mesh, v, c.l.neckBase.z - rules.shoulderDrop * k, c.moving)) {
        in.isStatic[v] = true;
        ++rig.staticVertices;
        return;
    }
    const float along = c.neck.height[v];
    if (along >= 0) in.jawShare[v] = 0;
    const float s = in.jawShare[v];
    in.face[v] = along < 0 && c.pieces.of[v] == c.pieces.mouth && !c.lining[v] && p.x > c.l.jawPivot.x + rules.faceFront * k &&
                 p.z > c.l.chin.z - rules.faceBelowChin * k && p.z < c.l.browMiddleLeft.z + rules.faceAboveBrow * k;

    auto& w = in.jointWeights[v];
    if (!c.mesh.bones.empty() && !c.mesh.weights[v].empty()) {
        float total = 0;
        for (const auto& [bone, weight] : c.mesh.weights[v]) total += weight;
        for (const auto& [bone, weight] : c.mesh.weights[v]) w.push_back({bone, weight / total});
    } else if (!c.mesh.bones.empty()) {
        w = {{c.joints.head, 1.0f}};
    } else {
        const float head = HeadWeight(p, static_cast<std::uint32_t>(v), along, c.l, c.neck, c.headPivot, k, rules);
        if (head < rules.fullWeight) w.push_back({c.joints.neck, 1 - head});
        if (head > rules.noWeight) w.push_back({c.joints.head, head});
    }
    if (c.joints.jawBuilt && s > rules.noWeight) ShareJaw(w, s, c.joints);
}

// One eye's opening, from its landmarks.
struct EyeOpening {
    V3 eye, upper, lower;
    float halfW, centreY, opening, top;
};

EyeOpening OpeningOf(const Landmarks& l, int side, float k, const HeadRigRules& rules) {
    const V3 inner = side > 0 ? l.eyeLeftInner : l.eyeRightInner;
    const V3 outer = side > 0 ? l.eyeLeftOuter : l.eyeRightOuter;
    EyeOpening o;
    o.eye = side > 0 ? l.eyeLeft : l.eyeRight;
    o.upper = side > 0 ? l.lidUpperLeft : l.lidUpperRight;
    o.lower = side > 0 ? l.lidLowerLeft : l.lidLowerRight;
    o.halfW = std::max(rules.lidMinHalfWidth * k, 0.5f * std::fabs(outer.y - inner.y));
    o.centreY = 0.5f * (outer.y + inner.y);
    o.opening = std::max(rules.lidMinOpening * k, o.upper.z - o.lower.z);
    o.top = rules.lidTop * o.halfW;
    return o;
}

// The skin above an eye's opening, down to its edge, as the upper lid:
// the lid vertices it marks.
int RigSkinLid(const SourceMesh& mesh, const RigKit::SurfaceGraph& graph, const EyeOpening& o, int side, float lidLength,
               float pushLength, const HeadRigRules& rules, RigKit::RigInput& in) {
    const std::int64_t start = graph.NearestWhere(o.upper, [&](std::size_t v) { return in.face[v]; });
    if (start < 0) return 0;
    int marked = 0;
    const std::vector<float> along = graph.Distances({static_cast<std::uint32_t>(start)}, rules.lidReach * o.halfW);
    for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
        const V3 p = mesh.positions[v];
        if (!in.face[v] || !(along[v] <= rules.lidReach * o.halfW) || p.x < o.eye.x) continue;
        const float dy = (p.y - o.centreY) / o.halfW;
        if (std::fabs(dy) >= 1 || p.z < o.upper.z - rules.lidBelow * o.opening || p.z > o.upper.z + o.top) continue;
        const float t = Clamp01((p.z - o.upper.z) / o.top);
        const float drop = o.opening * (1 - t) * (1 - dy * dy);
        if (drop < rules.lidMinDrop * o.opening) continue;
        in.lidOf[v] = side;
        in.lidParam[v] = {std::max(rules.lidMinParam, drop / lidLength),
                          std::max(rules.lidMinParam, rules.lidPushShare * drop / pushLength)};
        in.face[v] = false;  // the lid muscles alone move it
        ++marked;
    }
    return marked;
}

// Upper lids: shells of their own around the eyeball where the file has
// them, else the skin above each eye's opening, down to its edge.
int RigLids(const SourceMesh& mesh, const RigKit::SurfaceGraph& graph, const Landmarks& l, const Pieces& pieces,
            const std::vector<FaceMuscle>& face, const LandmarkWarp& warp, float k, const HeadRigRules& rules,
            RigKit::RigInput& in) {
    int lidVertices = 0;
    for (int side : {+1, -1}) {
        const EyeOpening o = OpeningOf(l, side, k, rules);
        float lidLength = 1, pushLength = 1;
        for (const FaceMuscle& m : face)
            if (m.lid && m.side == side)
                (m.lidAxis == 0 ? lidLength : pushLength) = Length(warp(m.insertion) - warp(m.origin));
        const int shells = RigLidShells(mesh.positions, mesh.triangles, pieces.of, pieces.eye, o.eye, o.lower, side,
                                        rules.lidShellReach * k, lidLength, pushLength, in.lidOf, in.lidParam);
        lidVertices += shells;
        if (shells > 0) continue;
        lidVertices += RigSkinLid(mesh, graph, o, side, lidLength, pushLength, rules, in);
    }
    return lidVertices;
}

}  // namespace

HeadRig PlaceHeadRig(const SourceMesh& mesh, const Landmarks& l, const HeadJoints& joints, const HeadRigRules& rules) {
    HeadRig rig;
    rig.input = StartInput(mesh, l, joints);
    RigKit::RigInput& in = rig.input;
    const std::size_t n = mesh.positions.size();
    const float k = HeadScale(l);

    const RigKit::SurfaceGraph graph(mesh.positions, mesh.triangles);
    Pieces pieces;
    pieces.of = graph.Pieces();
    MeasurePieceBoxes(mesh.positions, pieces);
    rig.eyeParts = FindEyePieces(mesh.positions, l, k, rules, pieces);
    // The jaw moves the surface that carries the lips and the small pieces
    // in the mouth; not a neck, hair or clothes modelled apart.
    pieces.mouth = n == 0 ? -1 : pieces.of[graph.Nearest(l.mouthLeft)];

    const std::vector<bool> moving = MovingJoints(joints);
    const JawShares jaw = MeasureJawShares(mesh, l, in.midline, pieces.of, pieces.lo, pieces.hi, pieces.eye, pieces.mouth);
    in.jawShare = jaw.share;
    const V3 headPivot = in.joints[static_cast<std::size_t>(joints.head)].pivot;
    NeckRings neck = PlaceNeck(mesh, graph, l, joints, headPivot, pieces);
    rig.neckLines = static_cast<int>(neck.lower.size());
    FadeJawIntoNeck(mesh, graph, l, neck, pieces, jaw.lining, k, rules, in.jawShare);
    const SkinContext skin{mesh, l, joints, pieces, jaw.lining, neck, moving, headPivot, k, rules};
    for (std::size_t v = 0; v < n; ++v) SkinVertex(skin, v, in, rig);

    const std::vector<FaceMuscle> face = DemoParts::FaceMuscles();
    const LandmarkWarp warp(DemoLandmarks(), l);
    rig.lidVertices += RigLids(mesh, graph, l, pieces, face, warp, k, rules, in);

    // The facial muscles of the demo layout, on this face.
    in.muscles = DemoParts::PlaceFaceMuscles(face, warp, warp.Scale(), joints.head, joints.jaw);
    in.jaw = joints.jaw;
    in.sets = std::move(neck.sets);
    in.faceInfluences = rules.faceInfluences;
    return rig;
}

}  // namespace Tavora::Tool::Import
