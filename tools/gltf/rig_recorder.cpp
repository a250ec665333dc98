// Building the rig by probing the engine through its public interface:
// the skin from poses of random joint angles, the targets from each
// expression at weight 1 with the joints at rest, and per frame the joints'
// transforms and the target weights that best reproduce the engine's
// vertices.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "rig.h"
#include "rig_player.h"
#include "session.h"
#include "tool_error.h"

namespace Tavora::Tool {

namespace {

constexpr int kProbePoses = 16;
constexpr float kProbeAngle = 0.6f;        // radians, the largest probe angle
constexpr float kLinearTolerance = 2e-6f;  // metres: a vertex within this of a skin fit is skinned
constexpr float kTargetTolerance = 1e-6f;  // metres: smaller target displacements are left out
constexpr float kNormalTolerance = 1e-4f;

// Solves the symmetric system a x = b (n unknowns) in place, with a small
// ridge so that unknowns the data does not determine stay at 0.
std::vector<double> SolveRidge(std::vector<double> a, std::vector<double> b, int n) {
    double trace = 0;
    for (int i = 0; i < n; ++i) trace += a[i * n + i];
    const double ridge = 1e-9 * (trace / std::max(n, 1)) + 1e-18;
    for (int i = 0; i < n; ++i) a[i * n + i] += ridge;
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[r * n + c]) > std::fabs(a[pivot * n + c])) pivot = r;
        if (pivot != c) {
            for (int k = 0; k < n; ++k) std::swap(a[c * n + k], a[pivot * n + k]);
            std::swap(b[c], b[pivot]);
        }
        if (a[c * n + c] == 0) continue;
        for (int r = c + 1; r < n; ++r) {
            const double f = a[r * n + c] / a[c * n + c];
            if (f == 0) continue;
            for (int k = c; k < n; ++k) a[r * n + k] -= f * a[c * n + k];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x(n, 0.0);
    for (int r = n - 1; r >= 0; --r) {
        double s = b[r];
        for (int k = r + 1; k < n; ++k) s -= a[r * n + k] * x[k];
        x[r] = a[r * n + r] != 0 ? s / a[r * n + r] : 0;
    }
    return x;
}

// A deterministic angle in [-kProbeAngle, kProbeAngle].
float ProbeAngle(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return (static_cast<float>(state >> 8) / 16777216.0f * 2 - 1) * kProbeAngle;
}

void ComputeGltf(IAnimator& animator, std::vector<float>& buffer, std::vector<V3>& out) {
    const int n = animator.GetVertexCount();
    buffer.assign(3 * static_cast<std::size_t>(n), 0.0f);
    animator.ComputeVertices(buffer.data(), 3);
    out.resize(n);
    for (int v = 0; v < n; ++v) out[v] = ToGltf({buffer[3 * v], buffer[3 * v + 1], buffer[3 * v + 2]});
}

void RestJoints(IAnimator& animator) {
    animator.ResetFrame();
    animator.UpdateChannels();
    for (int j = 0; j < animator.GetJointCount(); ++j) animator.GetJoint(j)->SetRotation(0, 0, 0);
}

int CollectExpression(ISequencer*, Expression* expression, std::int32_t, void* user) {
    auto& list = *static_cast<std::vector<Expression*>*>(user);
    if (std::find(list.begin(), list.end(), expression) == list.end()) list.push_back(expression);
    return 0;
}

// Moves the largest four of weights (joint, weight) into the vertex's
// slots, normalised so that the four floats sum to 1.
void SetSkin(std::vector<std::pair<int, double>> weights, std::array<std::uint8_t, 4>& joints,
             std::array<float, 4>& out) {
    std::sort(weights.begin(), weights.end(), [](auto& a, auto& b) { return a.second > b.second; });
    if (weights.size() > 4) weights.resize(4);
    double sum = 0;
    for (auto& w : weights) sum += w.second;
    joints = {0, 0, 0, 0};
    out = {0, 0, 0, 0};
    if (weights.empty() || sum <= 0) {
        out[0] = 1;
        return;
    }
    float rest = 1;
    for (std::size_t k = 1; k < weights.size(); ++k) {
        joints[k] = static_cast<std::uint8_t>(weights[k].first);
        out[k] = static_cast<float>(weights[k].second / sum);
        rest -= out[k];
    }
    joints[0] = static_cast<std::uint8_t>(weights[0].first);
    out[0] = rest;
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
        rj.restGlobal = FromEngine(joint->GetPivotWorldMatrix());
        if (RotationDefect(rj.restGlobal) > 1e-4f) rj.restGlobal = Affine{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, rj.restGlobal.t};
    }
    // glTF wants parents before children only in the sense of a tree; a
    // cycle in the engine's parents would be a broken model.
    for (int j = 1; j <= jointCount; ++j) {
        int steps = 0;
        for (int p = rig_.joints[j].parent; p != 0; p = rig_.joints[p].parent)
            if (++steps > jointCount) throw ToolError("the model's joints form a cycle");
    }

    // Probe poses: every angle of every joint at once, the engine's vertices
    // and its joints' world transforms.
    std::vector<std::vector<V3>> probe(kProbePoses);
    std::vector<std::vector<Affine>> world(kProbePoses, std::vector<Affine>(jointCount));
    std::uint32_t state = 12345;
    for (int p = 0; p < kProbePoses; ++p) {
        for (int j = 0; j < jointCount; ++j) {
            const float a1 = ProbeAngle(state), a2 = ProbeAngle(state), a3 = ProbeAngle(state);
            animator.GetJoint(j)->SetRotation(a1, a2, a3);
        }
        ComputeGltf(animator, buffer, probe[p]);
        for (int j = 0; j < jointCount; ++j) world[p][j] = FromEngine(animator.GetJoint(j)->GetWorldMatrix());
    }
    RestJoints(animator);
    // Each joint turned alone: the vertices that do not move then do not
    // depend on it.
    std::vector<std::vector<V3>> alone(jointCount);
    for (int j = 0; j < jointCount; ++j) {
        animator.GetJoint(j)->SetRotation(0.5f, -0.4f, 0.3f);
        ComputeGltf(animator, buffer, alone[j]);
        RestJoints(animator);
    }

    rig_.skinJoints.resize(n);
    rig_.skinWeights.resize(n);
    moved_.assign(n, 0);
    std::vector<int> correctiveVertices;
    std::vector<std::vector<double>> correctiveFits;
    const int J = jointCount;
    for (int v = 0; v < n; ++v) {
        const V3 r = rig_.rest[v];
        // Skin fit: p - r = sum_j h_j (W_j r - r).
        std::vector<double> a(J * J, 0.0), b(J, 0.0);
        for (int p = 0; p < kProbePoses; ++p) {
            const V3 d = probe[p][v] - r;
            std::vector<V3> e(J);
            for (int j = 0; j < J; ++j) e[j] = world[p][j].Apply(r) - r;
            for (int j = 0; j < J; ++j) {
                b[j] += Dot(e[j], d);
                for (int k = 0; k < J; ++k) a[j * J + k] += Dot(e[j], e[k]);
            }
        }
        const std::vector<double> h = SolveRidge(a, b, J);
        float residual = 0;
        for (int p = 0; p < kProbePoses; ++p) {
            V3 q = r;
            for (int j = 0; j < J; ++j) q += (world[p][j].Apply(r) - r) * static_cast<float>(h[j]);
            residual = std::max(residual, Length(q - probe[p][v]));
        }
        if (residual <= kLinearTolerance) {
            std::vector<std::pair<int, double>> weights;
            double sum = 0;
            for (int j = 0; j < J; ++j)
                if (h[j] > 1e-5) {
                    weights.emplace_back(j + 1, h[j]);
                    sum += h[j];
                }
            if (1 - sum > 1e-5) weights.emplace_back(0, 1 - sum);
            SetSkin(weights, rig_.skinJoints[v], rig_.skinWeights[v]);
            if (rig_.skinJoints[v][0] != 0 || rig_.skinWeights[v][0] != 1) moved_[v] = 1;
            continue;
        }
        // The joints move this vertex, but not as any skin would (the neck
        // zones rebuild the neck from lines between joints and vertices):
        // p - r = sum_j (R_j - I) g_j + h_j t_j, with 4 unknowns per joint.
        std::vector<int> depends;
        for (int j = 0; j < J; ++j)
            if (Length(alone[j][v] - r) > kLinearTolerance) depends.push_back(j);
        const int m = 4 * static_cast<int>(depends.size());
        std::vector<double> a2(m * m, 0.0), b2(m, 0.0), row(m);
        for (int p = 0; p < kProbePoses; ++p) {
            const V3 d = probe[p][v] - r;
            const float dc[3] = {d.x, d.y, d.z};
            for (int c = 0; c < 3; ++c) {
                std::fill(row.begin(), row.end(), 0.0);
                for (int i = 0; i < static_cast<int>(depends.size()); ++i) {
                    const Affine& w = world[p][depends[i]];
                    for (int k = 0; k < 3; ++k) row[4 * i + k] = w.m[c][k] - (c == k ? 1.0 : 0.0);
                    row[4 * i + 3] = c == 0 ? w.t.x : c == 1 ? w.t.y : w.t.z;
                }
                for (int i = 0; i < m; ++i) {
                    if (row[i] == 0) continue;
                    b2[i] += row[i] * dc[c];
                    for (int k = 0; k < m; ++k) a2[i * m + k] += row[i] * row[k];
                }
            }
        }
        correctiveVertices.push_back(v);
        ++corrected_;
        const std::vector<double> fit = SolveRidge(a2, b2, m);
        std::vector<double> full(4 * J, 0.0);
        for (int i = 0; i < static_cast<int>(depends.size()); ++i)
            for (int k = 0; k < 4; ++k) full[4 * depends[i] + k] = fit[4 * i + k];
        correctiveFits.push_back(std::move(full));
        SetSkin({}, rig_.skinJoints[v], rig_.skinWeights[v]);  // the root alone: the targets move it
        moved_[v] = 1;
    }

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
        const Affine local = RigidInverse(rig_.joints[rj.parent].restGlobal) * FromEngine(joint->GetCompositeMatrix()) *
                             rj.restGlobal;
        frame.rotations.push_back(QuatFromRotation(local.m));
        frame.translations.push_back(local.t);
        world[j] = FromEngine(joint->GetWorldMatrix());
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
