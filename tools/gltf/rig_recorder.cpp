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

constexpr float kTargetTolerance = 1e-6f;  // metres: smaller target displacements are left out
constexpr float kNormalTolerance = 1e-4f;

int CollectExpression(ISequencer*, Expression* expression, std::int32_t, void* user) {
    auto& list = *static_cast<std::vector<Expression*>*>(user);
    if (std::find(list.begin(), list.end(), expression) == list.end()) list.push_back(expression);
    return 0;
}

const char* const kCorrectiveAxes[12] = {"m00", "m01", "m02", "m10", "m11", "m12",
                                         "m20", "m21", "m22", "tx",  "ty",  "tz"};

}  // namespace

RigRecorder::RigRecorder(Session& session) : session_(session) {
    IAnimator& animator = session.Animator();
    const int jointCount = animator.GetJointCount();
    const int n = animator.GetVertexCount();
    if (jointCount > 254) throw ToolError("the model has " + std::to_string(jointCount) + " joints; a rig holds 254");
    std::vector<float> buffer;
    rig_.topology = session.Faces();

    RestJoints(animator);
    ComputeGltf(animator, buffer, rig_.rest);
    if (rig_.topology != nullptr) rig_.restNormals = VertexNormals(rig_.rest, *rig_.topology);

    // Joint 0 is the rig's root; engine joint j is rig joint j + 1.
    rig_.joints.resize(jointCount + 1);
    rig_.joints[0].name = "root";
    for (int j = 0; j < jointCount; ++j) {
        Joint* joint = animator.GetJoint(j);
        RigJoint& rj = rig_.joints[j + 1];
        rj.name = joint->GetName();
        rj.parent = 0;
        for (int p = 0; p < jointCount; ++p)
            if (animator.GetJoint(p) == joint->GetParent()) rj.parent = p + 1;
        rj.restGlobal = GltfFromEngine(joint->GetPivotWorldMatrix());
        if (RotationDefect(rj.restGlobal) > 1e-4f) rj.restGlobal = Affine{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, rj.restGlobal.t};
    }
    // glTF wants parents before children only in the sense of a tree; a
    // cycle in the engine's parents would be a broken model.
    for (int j = 1; j <= jointCount; ++j) {
        int steps = 0;
        for (int p = rig_.joints[j].parent; p != 0; p = rig_.joints[p].parent)
            if (++steps > jointCount) throw ToolError("the model's joints form a cycle");
    }

    SkinFit skin = FitSkin(animator, rig_.rest);
    rig_.skinJoints = std::move(skin.joints);
    rig_.skinWeights = std::move(skin.weights);
    moved_.assign(n, 0);
    for (int v = 0; v < n; ++v)
        if (rig_.skinJoints[v][0] != 0 || rig_.skinWeights[v][0] != 1) moved_[v] = 1;
    for (int v : skin.correctiveVertices) moved_[v] = 1;
    corrected_ = static_cast<int>(skin.correctiveVertices.size());
    const std::vector<int>& correctiveVertices = skin.correctiveVertices;
    const std::vector<std::vector<double>>& correctiveFits = skin.correctiveFits;
    const std::vector<std::vector<Affine>>& world = skin.world;
    const int J = jointCount;

    // Expression targets: each expression the sequence uses, at weight 1,
    // joints at rest.
    std::vector<Expression*> expressions;
    if (ISequencer* sequencer = session.Sequencer()) sequencer->EnumBoundCurves(CollectExpression, &expressions);
    std::vector<V3> posed;
    auto addTarget = [&](const std::string& name, const std::vector<V3>& positions) {
        RigTarget target;
        target.name = name;
        std::vector<V3> normals;
        if (rig_.topology != nullptr) normals = VertexNormals(positions, *rig_.topology);
        for (int v = 0; v < n; ++v) {
            const V3 d = positions[v] - rig_.rest[v];
            const V3 dn = normals.empty() ? V3{} : normals[v] - rig_.restNormals[v];
            if (Length(d) <= kTargetTolerance && Length(dn) <= kNormalTolerance) continue;
            target.vertices.push_back(static_cast<std::uint32_t>(v));
            target.positions.push_back(d);
            if (!normals.empty()) target.normals.push_back(dn);
        }
        if (target.vertices.empty()) return false;
        for (std::uint32_t v : target.vertices) moved_[v] = 1;
        rig_.targets.push_back(std::move(target));
        return true;
    };
    for (Expression* e : expressions) {
        animator.ResetFrame();
        animator.ApplyExpression(e, 1.0f);
        animator.UpdateChannels();
        for (int j = 0; j < jointCount; ++j) animator.GetJoint(j)->SetRotation(0, 0, 0);
        ComputeGltf(animator, buffer, posed);
        addTarget(e->GetName(), posed);
    }
    RestJoints(animator);
    rig_.expressionTargets = static_cast<int>(rig_.targets.size());

    // Corrective targets: twelve per joint that moves such vertices, one for
    // each element of its world transform; their weights are the elements
    // of (W - I). Normals follow a small step of each.
    constexpr float kStep = 0.1f;
    for (int j = 0; j < J; ++j) {
        // Only joints whose part of the fit moves some vertex in some probe.
        float largest = 0;
        for (const auto& fit : correctiveFits)
            for (int p = 0; p < kProbePoses; ++p) {
                const Affine& w = world[p][j];
                const V3 g{static_cast<float>(fit[4 * j]), static_cast<float>(fit[4 * j + 1]),
                           static_cast<float>(fit[4 * j + 2])};
                const V3 moved = w.Linear(g) - g + w.t * static_cast<float>(fit[4 * j + 3]);
                largest = std::max(largest, Length(moved));
            }
        if (largest < kLinearTolerance) continue;
        for (int axis = 0; axis < 12; ++axis) {
            posed = rig_.rest;
            const int c = axis < 9 ? axis / 3 : axis - 9;  // the displaced component
            for (std::size_t i = 0; i < correctiveVertices.size(); ++i) {
                const auto& fit = correctiveFits[i];
                const float amount = static_cast<float>(axis < 9 ? fit[4 * j + axis % 3] : fit[4 * j + 3]) * kStep;
                V3& p = posed[correctiveVertices[i]];
                (c == 0 ? p.x : c == 1 ? p.y : p.z) += amount;
            }
            if (!addTarget(rig_.joints[j + 1].name + ":" + kCorrectiveAxes[axis], posed)) continue;
            RigTarget& t = rig_.targets.back();
            for (V3& d : t.positions) d = d * (1 / kStep);
            for (V3& d : t.normals) d = d * (1 / kStep);
            correctiveJoint_.push_back(j * 12 + axis);
        }
    }
}

void RigRecorder::AddFrame(std::uint32_t t, const std::vector<V3>& vertices) {
    IAnimator& animator = session_.Animator();
    const int jointCount = animator.GetJointCount();
    const int n = static_cast<int>(rig_.rest.size());
    if (static_cast<int>(vertices.size()) != n) throw ToolError("a frame of the wrong vertex count");
    RigFrame frame;
    frame.time = static_cast<float>(t) / 1000.0f;
    std::vector<Affine> world(jointCount);
    for (int j = 0; j < jointCount; ++j) {
        Joint* joint = animator.GetJoint(j);
        const RigJoint& rj = rig_.joints[j + 1];
        const Affine local = RigidInverse(rig_.joints[rj.parent].restGlobal) * GltfFromEngine(joint->GetCompositeMatrix()) *
                             rj.restGlobal;
        frame.rotations.push_back(QuatFromRotation(local.m));
        frame.translations.push_back(local.t);
        world[j] = GltfFromEngine(joint->GetWorldMatrix());
    }
    frame.weights.assign(rig_.targets.size(), 0.0f);
    for (std::size_t k = 0; k < correctiveJoint_.size(); ++k) {
        const int j = correctiveJoint_[k] / 12, axis = correctiveJoint_[k] % 12;
        const Affine& w = world[j];
        frame.weights[rig_.expressionTargets + k] =
            axis < 9 ? w.m[axis / 3][axis % 3] - (axis / 3 == axis % 3 ? 1.0f : 0.0f)
                     : (axis == 9 ? w.t.x : axis == 10 ? w.t.y : w.t.z);
    }
    // Engine vertices in glTF space.
    std::vector<V3> engine(n);
    for (int v = 0; v < n; ++v) engine[v] = ToGltf(vertices[v]);

    // Target weights: least squares between the engine's vertices and the
    // rig without expressions, over the skinned target displacements.
    RigPlayer player(rig_);
    std::vector<V3> base;
    player.Evaluate(frame, base);
    const int K = rig_.expressionTargets;
    if (K > 0) {
        std::vector<double> a(K * K, 0.0), b(K, 0.0);
        std::vector<std::vector<std::pair<int, V3>>> columns(n);
        for (int k = 0; k < K; ++k) {
            const RigTarget& target = rig_.targets[k];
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

    // The rig as a viewer plays it, against the engine; and the same with
    // the clips' own values as the weights, for comparison.
    RigFrame clipFrame = frame;
    std::vector<float> clipWeights(K, 0.0f);
    std::pair<const Rig*, std::vector<float>*> sink{&rig_, &clipWeights};
    if (ISequencer* sequencer = session_.Sequencer())
        sequencer->EnumTargetValues(
            t,
            [](ISequencer*, Expression* e, float value, int, std::int32_t, void* user) {
                auto& [rig, weights] = *static_cast<std::pair<const Rig*, std::vector<float>*>*>(user);
                for (int k = 0; k < rig->expressionTargets; ++k)
                    if (rig->targets[k].name == e->GetName()) (*weights)[k] += value;
                return 0;
            },
            &sink);
    std::copy(clipWeights.begin(), clipWeights.end(), clipFrame.weights.begin());
    std::vector<V3> played, clipPlayed;
    player.Evaluate(frame, played);
    player.Evaluate(clipFrame, clipPlayed);
    const int index = static_cast<int>(rig_.frames.size());
    for (int v = 0; v < n; ++v) {
        if (!moved_[v]) continue;
        fitted_.Add(Length(played[v] - engine[v]) * 1000.0, index, v, frame.time);
        clip_.Add(Length(clipPlayed[v] - engine[v]) * 1000.0, index, v, frame.time);
    }
    rig_.frames.push_back(std::move(frame));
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
