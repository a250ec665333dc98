// Building the rig by probing the engine through its public interface:
// the skin (rig_skin.h), the targets from each expression at the values the
// sequence gives it (+1, -1) and from the pairs it plays together, with the
// joints at rest, and per frame the joints' transforms and the weights that
// drive the targets.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/performance.h"
#include "common/session.h"
#include "common/tool_error.h"
#include "gltf/rig.h"
#include "gltf/rig_player.h"
#include "gltf/rig_skin.h"

namespace Tavora::Tool {

namespace {

constexpr int kMaxJoints = 254;  // rig joints are byte indices, and the root takes one
constexpr double kMillimetresPerMetre = 1000.0;

// A corrective target per element of a joint's world transform: 0..8 the
// 3 x 3 part row by row, 9..11 the translation.
constexpr int kCorrectiveAxes = 12, kLinearAxes = 9;
const char* const kCorrectiveAxisNames[kCorrectiveAxes] = {"m00", "m01", "m02", "m10", "m11", "m12",
                                                           "m20", "m21", "m22", "tx",  "ty",  "tz"};

// Gathers distinct expressions in order of first appearance. An expression bound to several curves
// would otherwise give several identical targets, whose weights the least squares in AddFrame
// could not tell apart.
int CollectExpression(ISequencer*, Expression* expression, std::int32_t, void* user) {
    auto& list = *static_cast<std::vector<Expression*>*>(user);
    if (std::find(list.begin(), list.end(), expression) == list.end()) list.push_back(expression);
    return 0;
}

// Joint 0 is the rig's root; engine joint j is rig joint j + 1.
std::vector<RigJoint> RigJoints(IAnimator& animator, const RigRules& rules) {
    const int jointCount = animator.GetJointCount();
    std::vector<RigJoint> joints(jointCount + 1);
    joints[0].name = "root";
    for (int j = 0; j < jointCount; ++j) {
        Joint* joint = animator.GetJoint(j);
        RigJoint& rj = joints[j + 1];
        rj.name = joint->GetName();
        rj.parent = 0;
        for (int p = 0; p < jointCount; ++p)
            if (animator.GetJoint(p) == joint->GetParent()) rj.parent = p + 1;
        rj.restGlobal = GltfFromEngine(joint->GetPivotWorldMatrix());
        if (RotationDefect(rj.restGlobal) > rules.rotationDefect) rj.restGlobal = Translation(rj.restGlobal.t);
    }
    // glTF wants parents before children only in the sense of a tree; a
    // cycle in the engine's parents would be a broken model.
    for (int j = 1; j <= jointCount; ++j) {
        int steps = 0;
        for (int p = joints[j].parent; p != 0; p = joints[p].parent)
            if (++steps > jointCount) throw ToolError("the model's joints form a cycle");
    }
    return joints;
}

// How far engine joint j's part of the corrective fits moves some vertex
// in some probe pose.
float CorrectiveReach(const SkinFit& skin, int j) {
    float largest = 0;
    for (const auto& fit : skin.correctiveFits)
        for (const std::vector<Affine>& pose : skin.world) {
            const Affine& w = pose[j];
            const V3 g{static_cast<float>(fit[4 * j]), static_cast<float>(fit[4 * j + 1]),
                       static_cast<float>(fit[4 * j + 2])};
            const V3 moved = w.Linear(g) - g + w.t * static_cast<float>(fit[4 * j + 3]);
            largest = std::max(largest, Length(moved));
        }
    return largest;
}

// The rest positions with the corrective vertices moved by a step of
// element `axis` of engine joint j's transform.
std::vector<V3> CorrectivePose(const std::vector<V3>& rest, const SkinFit& skin, int j, int axis, float step) {
    std::vector<V3> posed = rest;
    const int c = axis < kLinearAxes ? axis / 3 : axis - kLinearAxes;  // the displaced component
    for (std::size_t i = 0; i < skin.correctiveVertices.size(); ++i) {
        const auto& fit = skin.correctiveFits[i];
        const float amount = static_cast<float>(axis < kLinearAxes ? fit[4 * j + axis % 3] : fit[4 * j + 3]) * step;
        V3& p = posed[skin.correctiveVertices[i]];
        (c == 0 ? p.x : c == 1 ? p.y : p.z) += amount;
    }
    return posed;
}

// The joints' local transforms of the frame, and their world transforms.
void PoseJoints(IAnimator& animator, const Rig& rig, RigFrame& frame, std::vector<Affine>& world) {
    const int jointCount = animator.GetJointCount();
    world.resize(jointCount);
    for (int j = 0; j < jointCount; ++j) {
        Joint* joint = animator.GetJoint(j);
        const RigJoint& rj = rig.joints[j + 1];
        const Affine local = RigidInverse(rig.joints[rj.parent].restGlobal) * GltfFromEngine(joint->GetCompositeMatrix()) *
                             rj.restGlobal;
        frame.rotations.push_back(QuatFromRotation(local.m));
        frame.translations.push_back(local.t);
        world[j] = GltfFromEngine(joint->GetWorldMatrix());
    }
}

// Element `element` (rig.h) of engine joint j's world transform less the
// identity.
float CorrectiveElement(const std::vector<Affine>& world, int j, int element) {
    const Affine& w = world[j];
    if (element < kLinearAxes) return w.m[element / 3][element % 3] - (element / 3 == element % 3 ? 1.0f : 0.0f);
    return element == 9 ? w.t.x : element == 10 ? w.t.y : w.t.z;
}

constexpr float kNoNormals = 1e9f;  // a normal tolerance that keeps no vertex for its normal alone

float Unit(float w) { return std::clamp(w, 0.0f, 1.0f); }

// The weights of targets [0, count) that bring the rig closest to the
// engine's vertices, each in [0, 1] and held near its driven value: least
// squares over the skinned target displacements against what the rest of
// the rig (base) misses, plus pull * (w - driven)^2 per target, solved by
// coordinate descent within the box. The pull keeps the weights as smooth
// in time as the driven values are; where the data leaves a weight free,
// it stays at its driven value.
void RefineWeights(const Rig& rig, const RigPlayer& player, const std::vector<V3>& engine, const std::vector<V3>& base,
                   int count, const RigRules& rules, RigFrame& frame) {
    if (count <= 0) return;
    const int n = static_cast<int>(engine.size());
    std::vector<double> a(count * count, 0.0), b(count, 0.0);
    std::vector<std::vector<std::pair<int, V3>>> columns(n);
    for (int k = 0; k < count; ++k) {
        const RigTarget& target = rig.targets[k];
        for (std::size_t i = 0; i < target.vertices.size(); ++i) {
            const int v = static_cast<int>(target.vertices[i]);
            columns[v].emplace_back(k, player.SkinDirection(v, target.positions[i]));
        }
    }
    for (int v = 0; v < n; ++v) {
        const auto& c = columns[v];
        if (c.empty()) continue;
        const V3 e = engine[v] - base[v];
        for (const auto& [k, d] : c) {
            b[k] += Dot(d, e);
            for (const auto& [l, d2] : c) a[k * count + l] += Dot(d, d2);
        }
    }
    double trace = 0;
    for (int k = 0; k < count; ++k) trace += a[k * count + k];
    const double pull = rules.weightPull * trace / count;
    std::vector<double> driven(frame.weights.begin(), frame.weights.begin() + count), w = driven;
    for (int sweep = 0; sweep < rules.refineSweeps; ++sweep)
        for (int k = 0; k < count; ++k) {
            double r = b[k] + pull * driven[k];
            for (int l = 0; l < count; ++l)
                if (l != k) r -= a[k * count + l] * w[l];
            w[k] = std::clamp(r / (a[k * count + k] + pull), 0.0, 1.0);
        }
    for (int k = 0; k < count; ++k) frame.weights[k] = static_cast<float>(w[k]);
}

}  // namespace

// Per expression and sign (slot 2e for +, 2e + 1 for -): whether some frame
// plays it past the used value, and per two slots whether some frame plays
// both.
struct RigRecorder::SequenceUse {
    std::size_t slots = 0;
    std::vector<char> used, together;  // slots, slots * slots

    static std::size_t Slot(int expression, float sign) {
        return 2 * static_cast<std::size_t>(expression) + (sign > 0 ? 0 : 1);
    }
    bool Used(int expression, float sign) const { return used[Slot(expression, sign)] != 0; }
    bool Together(int e1, float s1, int e2, float s2) const { return together[Slot(e1, s1) * slots + Slot(e2, s2)] != 0; }
};

// The sequence's values at the frames it will be played at, one frame at
// a time (none of them kept).
RigRecorder::SequenceUse RigRecorder::ScanSequence(std::size_t frames) const {
    SequenceUse use;
    use.slots = 2 * expressions_.size();
    use.used.assign(use.slots, 0);
    use.together.assign(use.slots * use.slots, 0);
    std::vector<std::size_t> playing;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::vector<float> values = ExpressionValues(FrameTime(i, fps_));
        playing.clear();
        for (int e = 0; e < static_cast<int>(values.size()); ++e)
            for (const float sign : {1.0f, -1.0f})
                if (values[static_cast<std::size_t>(e)] * sign > rules_.usedValue)
                    playing.push_back(SequenceUse::Slot(e, sign));
        for (std::size_t a : playing) {
            use.used[a] = 1;
            for (std::size_t b : playing) use.together[a * use.slots + b] = 1;
        }
    }
    return use;
}

RigRecorder::RigRecorder(Session& session, float fps, const RigRules& rules, const std::filesystem::path& scratch)
    : session_(session), fps_(fps), rules_(rules) {
    IAnimator& animator = session.Animator();
    const int jointCount = animator.GetJointCount();
    const int n = animator.GetVertexCount();
    if (jointCount > kMaxJoints)
        throw ToolError("the model has " + std::to_string(jointCount) + " joints; a rig holds " +
                        std::to_string(kMaxJoints));
    std::vector<float> buffer;
    rig_.topology = session.Faces();

    RestJoints(animator);
    ComputeGltf(animator, buffer, rig_.rest);
    if (rig_.topology != nullptr) rig_.restNormals = VertexNormals(rig_.rest, *rig_.topology);
    rig_.joints = RigJoints(animator, rules_);

    SkinFit skin = FitSkin(animator, rig_.rest, rules_.skin);
    rig_.skinJoints = std::move(skin.joints);
    rig_.skinWeights = std::move(skin.weights);
    moved_.assign(n, 0);
    for (int v = 0; v < n; ++v)
        if (rig_.skinJoints[v][0] != 0 || rig_.skinWeights[v][0] != 1) moved_[v] = 1;
    for (int v : skin.correctiveVertices) moved_[v] = 1;
    corrected_ = static_cast<int>(skin.correctiveVertices.size());

    // The sequence's values at the frames it will be played at: which
    // expressions it uses with which signs, and which together.
    if (ISequencer* sequencer = session.Sequencer()) sequencer->EnumBoundCurves(CollectExpression, &expressions_);
    const SequenceUse use = ScanSequence(FrameCount(session.SequenceLength(), fps));
    AddExpressionTargets(animator, use);
    AddPairTargets(animator, use);
    AddCorrectiveTargets(skin);
    expressionPoses_.clear();
    frames_ = std::make_unique<RigFrameLog>(jointCount, static_cast<int>(rig_.targets.size()), scratch);
}

std::vector<float> RigRecorder::ExpressionValues(std::uint32_t t) const {
    std::vector<float> values(expressions_.size(), 0.0f);
    std::pair<const std::vector<Expression*>*, std::vector<float>*> sink{&expressions_, &values};
    if (ISequencer* sequencer = session_.Sequencer())
        sequencer->EnumTargetValues(
            t,
            [](ISequencer*, Expression* e, float value, int, std::int32_t, void* user) {
                auto& [expressions, out] = *static_cast<decltype(sink)*>(user);
                const auto it = std::find(expressions->begin(), expressions->end(), e);
                if (it != expressions->end()) (*out)[it - expressions->begin()] += value;
                return 0;
            },
            &sink);
    return values;
}

bool RigRecorder::AddTarget(const std::string& name, const std::vector<V3>& positions, float tolerance,
                            float normalTolerance) {
    const int n = static_cast<int>(rig_.rest.size());
    RigTarget target;
    target.name = name;
    std::vector<V3> normals;
    if (rig_.topology != nullptr) normals = VertexNormals(positions, *rig_.topology);
    for (int v = 0; v < n; ++v) {
        const V3 d = positions[v] - rig_.rest[v];
        const V3 dn = normals.empty() ? V3{} : normals[v] - rig_.restNormals[v];
        if (Length(d) <= tolerance && Length(dn) <= normalTolerance) continue;
        target.vertices.push_back(static_cast<std::uint32_t>(v));
        target.positions.push_back(d);
        if (!normals.empty()) target.normals.push_back(dn);
    }
    if (target.vertices.empty()) return false;
    for (std::uint32_t v : target.vertices) moved_[v] = 1;
    rig_.targets.push_back(std::move(target));
    return true;
}

// Expression targets: each expression the sequence uses, at +1 when it
// uses it with positive values and at -1 (a target of its own) when with
// negative ones, joints at rest.
void RigRecorder::AddExpressionTargets(IAnimator& animator, const SequenceUse& use) {
    std::vector<float> buffer;
    std::vector<V3> posed;
    for (int e = 0; e < static_cast<int>(expressions_.size()); ++e)
        for (const float sign : {1.0f, -1.0f}) {
            if (!use.Used(e, sign)) continue;
            animator.ResetFrame();
            animator.ApplyExpression(expressions_[e], sign);
            animator.UpdateChannels();
            for (int j = 0; j < animator.GetJointCount(); ++j) animator.GetJoint(j)->SetRotation(0, 0, 0);
            ComputeGltf(animator, buffer, posed);
            const std::string name = expressions_[e]->GetName();
            if (!AddTarget(sign > 0 ? name : name + "-neg", posed)) continue;
            expressionDrivers_.push_back({e, sign});
            expressionPoses_.push_back(posed);
        }
    RestJoints(animator);
    rig_.expressionTargets = static_cast<int>(rig_.targets.size());
}

// Pair correctives: for two expression targets the sequence plays at once,
// what the engine does with both beyond the sum of each alone. Pairs that
// touch different vertices add up and give none.
void RigRecorder::AddPairTargets(IAnimator& animator, const SequenceUse& use) {
    const int K = rig_.expressionTargets;
    std::vector<std::pair<int, int>> together;
    for (int a = 0; a < K; ++a)
        for (int b = a + 1; b < K; ++b) {
            const ExpressionDriver &da = expressionDrivers_[a], &db = expressionDrivers_[b];
            if (use.Together(da.expression, da.sign, db.expression, db.sign)) together.emplace_back(a, b);
        }
    std::vector<float> buffer;
    std::vector<V3> posed;
    for (const auto& [a, b] : together) {
        const ExpressionDriver &da = expressionDrivers_[a], &db = expressionDrivers_[b];
        animator.ResetFrame();
        animator.ApplyExpression(expressions_[da.expression], da.sign);
        animator.ApplyExpression(expressions_[db.expression], db.sign);
        animator.UpdateChannels();
        for (int j = 0; j < animator.GetJointCount(); ++j) animator.GetJoint(j)->SetRotation(0, 0, 0);
        ComputeGltf(animator, buffer, posed);
        for (std::size_t v = 0; v < posed.size(); ++v)
            posed[v] = posed[v] - (expressionPoses_[a][v] - rig_.rest[v]) - (expressionPoses_[b][v] - rig_.rest[v]);
        if (!AddTarget(rig_.targets[a].name + "." + rig_.targets[b].name, posed, rules_.pairTolerance, kNoNormals))
            continue;
        // What a pair changes of the normals is small beside what each of
        // its expressions changes; the file keeps its size.
        rig_.targets.back().normals.clear();
        pairDrivers_.push_back({a, b});
    }
    RestJoints(animator);
}

// Joint correctives: per joint that moves such vertices, two for each
// element of its world transform less the identity, one per direction,
// each at weight 1 where the element is at the largest the probe poses
// give it. Normals follow a small step of each.
void RigRecorder::AddCorrectiveTargets(const SkinFit& skin) {
    const float step = rules_.correctiveStep;
    for (int j = 0; j + 1 < static_cast<int>(rig_.joints.size()); ++j) {
        if (CorrectiveReach(skin, j) < rules_.skin.linearTolerance) continue;
        for (int element = 0; element < kCorrectiveAxes; ++element) {
            float scale = 0;
            for (const std::vector<Affine>& pose : skin.world)
                scale = std::max(scale, std::fabs(CorrectiveElement(pose, j, element)));
            if (scale <= 0) continue;
            const std::string name = rig_.joints[j + 1].name + "-" + kCorrectiveAxisNames[element];
            if (!AddTarget(name + "-pos", CorrectivePose(rig_.rest, skin, j, element, step))) continue;
            RigTarget& positive = rig_.targets.back();
            for (V3& d : positive.positions) d = d * (scale / step);
            for (V3& d : positive.normals) d = d * (scale / step);
            RigTarget negative = positive;
            negative.name = name + "-neg";
            for (V3& d : negative.positions) d = d * -1.0f;
            for (V3& d : negative.normals) d = d * -1.0f;
            rig_.targets.push_back(std::move(negative));
            correctiveDrivers_.push_back({j * kCorrectiveAxes + element, 1.0f, scale});
            correctiveDrivers_.push_back({j * kCorrectiveAxes + element, -1.0f, scale});
        }
    }
}

void RigRecorder::AddFrame(std::uint32_t t, const std::vector<V3>& vertices) {
    const int n = static_cast<int>(rig_.rest.size());
    if (static_cast<int>(vertices.size()) != n) throw ToolError("a frame of the wrong vertex count");
    RigFrame frame;
    frame.time = static_cast<float>(static_cast<double>(frames_->Count()) / fps_);
    std::vector<Affine> world;
    PoseJoints(session_.Animator(), rig_, frame, world);
    frame.weights.assign(rig_.targets.size(), 0.0f);
    const std::vector<float> values = ExpressionValues(t);
    std::size_t k = 0;
    for (const ExpressionDriver& d : expressionDrivers_) frame.weights[k++] = Unit(values[d.expression] * d.sign);
    for (const auto& [a, b] : pairDrivers_) frame.weights[k++] = frame.weights[a] * frame.weights[b];
    for (const CorrectiveDriver& d : correctiveDrivers_)
        frame.weights[k++] =
            Unit(d.sign * CorrectiveElement(world, d.element / kCorrectiveAxes, d.element % kCorrectiveAxes) / d.scale);
    // Engine vertices in glTF space.
    std::vector<V3> engine(n);
    for (int v = 0; v < n; ++v) engine[v] = ToGltf(vertices[v]);
    RigPlayer player(rig_);
    const int driven = rig_.expressionTargets + static_cast<int>(pairDrivers_.size());
    RigFrame joints = frame;
    std::fill(joints.weights.begin(), joints.weights.begin() + driven, 0.0f);
    std::vector<V3> base;
    player.Evaluate(joints, base);
    RefineWeights(rig_, player, engine, base, driven, rules_, frame);
    Measure(frame, engine, player);
    frames_->Add(frame);
}

// The rig as a viewer plays it (weights clamped to [0, 1], as the file
// holds them), against the engine.
void RigRecorder::Measure(const RigFrame& frame, const std::vector<V3>& engine, RigPlayer& player) {
    RigFrame played = frame;
    for (float& w : played.weights) w = Unit(w);
    std::vector<V3> positions;
    player.Evaluate(played, positions);
    const int index = static_cast<int>(frames_->Count());
    for (int v = 0; v < static_cast<int>(engine.size()); ++v)
        if (moved_[v]) fitted_.Add(Length(positions[v] - engine[v]) * kMillimetresPerMetre, index, v, frame.time);
}

std::string DescribeRig(const RigReport& report) {
    char line[512];
    std::snprintf(line, sizeof line,
                  "rig: %d joints, %d morph targets in each of %d primitives, %d frames; as a viewer plays it, "
                  "95%% of vertex positions within %.3f mm of the engine's, largest %.3f mm (at %.2f s), mean %.4f mm",
                  report.joints, report.targets, report.primitives, report.frames, report.error.p95, report.error.max,
                  report.error.worstTime, report.error.mean);
    return line;
}

}  // namespace Tavora::Tool
