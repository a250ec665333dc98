// Building the rig by probing the engine through its public interface:
// the skin (rig_skin.h), the targets from each expression at weight 1 with
// the joints at rest, and per frame the joints' transforms and the target
// weights that best reproduce the engine's vertices.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/session.h"
#include "common/tool_error.h"
#include "gltf/rig.h"
#include "gltf/rig_player.h"
#include "gltf/rig_skin.h"

namespace Tavora::Tool {

namespace {

constexpr int kMaxJoints = 254;  // rig joints are byte indices, and the root takes one
constexpr float kUnitsPerSecond = 1000.0f;  // sequence times are milliseconds
constexpr double kMillimetresPerMetre = 1000.0;

// A corrective target per element of a joint's world transform: 0..8 the
// 3 x 3 part row by row, 9..11 the translation.
constexpr int kCorrectiveAxes = 12, kLinearAxes = 9;
const char* const kCorrectiveAxisNames[kCorrectiveAxes] = {"m00", "m01", "m02", "m10", "m11", "m12",
                                                           "m20", "m21", "m22", "tx",  "ty",  "tz"};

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

// Corrective weights: the elements of (W - I).
void CorrectiveWeights(const std::vector<int>& correctiveJoint, int first, const std::vector<Affine>& world,
                       RigFrame& frame) {
    for (std::size_t k = 0; k < correctiveJoint.size(); ++k) {
        const int j = correctiveJoint[k] / kCorrectiveAxes, axis = correctiveJoint[k] % kCorrectiveAxes;
        const Affine& w = world[j];
        frame.weights[first + k] = axis < kLinearAxes ? w.m[axis / 3][axis % 3] - (axis / 3 == axis % 3 ? 1.0f : 0.0f)
                                                      : (axis == 9 ? w.t.x : axis == 10 ? w.t.y : w.t.z);
    }
}

// Target weights: least squares between the engine's vertices and the rig
// without expressions (base), over the skinned target displacements.
void FitExpressionWeights(const Rig& rig, const RigPlayer& player, const std::vector<V3>& engine,
                          const std::vector<V3>& base, RigFrame& frame) {
    const int K = rig.expressionTargets, n = static_cast<int>(engine.size());
    if (K <= 0) return;
    std::vector<double> a(K * K, 0.0), b(K, 0.0);
    std::vector<std::vector<std::pair<int, V3>>> columns(n);
    for (int k = 0; k < K; ++k) {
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
            for (const auto& [l, d2] : c) a[k * K + l] += Dot(d, d2);
        }
    }
    const std::vector<double> w = SolveRidge(a, b, K);
    for (int k = 0; k < K; ++k) frame.weights[k] = static_cast<float>(w[k]);
}

// The sequence's own clip values at t as the expression targets' weights.
std::vector<float> ClipWeights(ISequencer* sequencer, const Rig& rig, std::uint32_t t) {
    std::vector<float> clipWeights(rig.expressionTargets, 0.0f);
    std::pair<const Rig*, std::vector<float>*> sink{&rig, &clipWeights};
    if (sequencer != nullptr)
        sequencer->EnumTargetValues(
            t,
            [](ISequencer*, Expression* e, float value, int, std::int32_t, void* user) {
                auto& [of, weights] = *static_cast<std::pair<const Rig*, std::vector<float>*>*>(user);
                for (int k = 0; k < of->expressionTargets; ++k)
                    if (of->targets[k].name == e->GetName()) (*weights)[k] += value;
                return 0;
            },
            &sink);
    return clipWeights;
}

}  // namespace

RigRecorder::RigRecorder(Session& session, const RigRules& rules) : session_(session), rules_(rules) {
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

    AddExpressionTargets(animator);
    AddCorrectiveTargets(skin);
}

bool RigRecorder::AddTarget(const std::string& name, const std::vector<V3>& positions) {
    const int n = static_cast<int>(rig_.rest.size());
    RigTarget target;
    target.name = name;
    std::vector<V3> normals;
    if (rig_.topology != nullptr) normals = VertexNormals(positions, *rig_.topology);
    for (int v = 0; v < n; ++v) {
        const V3 d = positions[v] - rig_.rest[v];
        const V3 dn = normals.empty() ? V3{} : normals[v] - rig_.restNormals[v];
        if (Length(d) <= rules_.targetTolerance && Length(dn) <= rules_.normalTolerance) continue;
        target.vertices.push_back(static_cast<std::uint32_t>(v));
        target.positions.push_back(d);
        if (!normals.empty()) target.normals.push_back(dn);
    }
    if (target.vertices.empty()) return false;
    for (std::uint32_t v : target.vertices) moved_[v] = 1;
    rig_.targets.push_back(std::move(target));
    return true;
}

// Expression targets: each expression the sequence uses, at weight 1,
// joints at rest.
void RigRecorder::AddExpressionTargets(IAnimator& animator) {
    std::vector<Expression*> expressions;
    if (ISequencer* sequencer = session_.Sequencer()) sequencer->EnumBoundCurves(CollectExpression, &expressions);
    std::vector<float> buffer;
    std::vector<V3> posed;
    for (Expression* e : expressions) {
        animator.ResetFrame();
        animator.ApplyExpression(e, 1.0f);
        animator.UpdateChannels();
        for (int j = 0; j < animator.GetJointCount(); ++j) animator.GetJoint(j)->SetRotation(0, 0, 0);
        ComputeGltf(animator, buffer, posed);
        AddTarget(e->GetName(), posed);
    }
    RestJoints(animator);
    rig_.expressionTargets = static_cast<int>(rig_.targets.size());
}

// Corrective targets: twelve per joint that moves such vertices, one for
// each element of its world transform; their weights are the elements of
// (W - I). Normals follow a small step of each.
void RigRecorder::AddCorrectiveTargets(const SkinFit& skin) {
    const float step = rules_.correctiveStep;
    for (int j = 0; j + 1 < static_cast<int>(rig_.joints.size()); ++j) {
        if (CorrectiveReach(skin, j) < rules_.skin.linearTolerance) continue;
        for (int axis = 0; axis < kCorrectiveAxes; ++axis) {
            if (!AddTarget(rig_.joints[j + 1].name + ":" + kCorrectiveAxisNames[axis],
                           CorrectivePose(rig_.rest, skin, j, axis, step)))
                continue;
            RigTarget& t = rig_.targets.back();
            for (V3& d : t.positions) d = d * (1 / step);
            for (V3& d : t.normals) d = d * (1 / step);
            correctiveJoint_.push_back(j * kCorrectiveAxes + axis);
        }
    }
}

void RigRecorder::AddFrame(std::uint32_t t, const std::vector<V3>& vertices) {
    const int n = static_cast<int>(rig_.rest.size());
    if (static_cast<int>(vertices.size()) != n) throw ToolError("a frame of the wrong vertex count");
    RigFrame frame;
    frame.time = static_cast<float>(t) / kUnitsPerSecond;
    std::vector<Affine> world;
    PoseJoints(session_.Animator(), rig_, frame, world);
    frame.weights.assign(rig_.targets.size(), 0.0f);
    CorrectiveWeights(correctiveJoint_, rig_.expressionTargets, world, frame);
    // Engine vertices in glTF space.
    std::vector<V3> engine(n);
    for (int v = 0; v < n; ++v) engine[v] = ToGltf(vertices[v]);
    RigPlayer player(rig_);
    std::vector<V3> base;
    player.Evaluate(frame, base);
    FitExpressionWeights(rig_, player, engine, base, frame);

    // The rig as a viewer plays it, against the engine; and the same with
    // the clips' own values as the weights, for comparison.
    RigFrame clipFrame = frame;
    const std::vector<float> clipWeights = ClipWeights(session_.Sequencer(), rig_, t);
    std::copy(clipWeights.begin(), clipWeights.end(), clipFrame.weights.begin());
    Measure(frame, clipFrame, engine, player);
    rig_.frames.push_back(std::move(frame));
}

void RigRecorder::Measure(const RigFrame& frame, const RigFrame& clipFrame, const std::vector<V3>& engine,
                          RigPlayer& player) {
    std::vector<V3> played, clipPlayed;
    player.Evaluate(frame, played);
    player.Evaluate(clipFrame, clipPlayed);
    const int index = static_cast<int>(rig_.frames.size());
    for (int v = 0; v < static_cast<int>(engine.size()); ++v) {
        if (!moved_[v]) continue;
        fitted_.Add(Length(played[v] - engine[v]) * kMillimetresPerMetre, index, v, frame.time);
        clip_.Add(Length(clipPlayed[v] - engine[v]) * kMillimetresPerMetre, index, v, frame.time);
    }
}

std::string DescribeRig(const RigReport& report) {
    char line[512];
    std::snprintf(line, sizeof line,
                  "rig: %d joints, %d targets, %d frames; error against the engine: 95%% of vertex positions within "
                  "%.3f mm, largest %.3f mm (at %.2f s), mean %.4f mm\n"
                  "     (with the clips' values as weights instead of the fitted ones: %.3f mm, largest %.3f mm)",
                  report.joints, report.targets, report.frames, report.error.p95, report.error.max,
                  report.error.worstTime, report.error.mean, report.clipError.p95, report.clipError.max);
    return line;
}

}  // namespace Tavora::Tool
