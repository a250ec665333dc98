#include "gltf/rig_skin.h"

#include <algorithm>
#include <cmath>

namespace Tavora::Tool {

namespace {

// The probe angles' generator: a linear congruential sequence, its top 24
// bits as a fraction.
constexpr std::uint32_t kLcgMultiplier = 1664525u, kLcgIncrement = 1013904223u;
constexpr int kDroppedBits = 8;
constexpr float kFractionScale = 16777216.0f;  // 2^24

// The ridge of SolveRidge: relative to the mean diagonal, and a floor.
constexpr double kRelativeRidge = 1e-9, kSmallestRidge = 1e-18;

// A deterministic angle in [-largest, largest].
float ProbeAngle(std::uint32_t& state, float largest) {
    state = state * kLcgMultiplier + kLcgIncrement;
    return (static_cast<float>(state >> kDroppedBits) / kFractionScale * 2 - 1) * largest;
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
    // With nothing to normalise, the vertex goes wholly to the root, joint 0.
    if (weights.empty() || sum <= 0) {
        out[0] = 1;
        return;
    }
    // The largest weight takes what the others leave, so its slot absorbs the rounding. Weights
    // 0.5, 0.3, 0.1, 0.08 and 0.02 lose the last, sum to 0.98, and give about 0.306, 0.102 and
    // 0.082, with 0.510 left for slot 0.
    float rest = 1;
    for (std::size_t k = 1; k < weights.size(); ++k) {
        joints[k] = static_cast<std::uint8_t>(weights[k].first);
        out[k] = static_cast<float>(weights[k].second / sum);
        rest -= out[k];
    }
    joints[0] = static_cast<std::uint8_t>(weights[0].first);
    out[0] = rest;
}

}  // namespace

std::vector<double> SolveRidge(std::vector<double> a, std::vector<double> b, int n) {
    double trace = 0;
    for (int i = 0; i < n; ++i) trace += a[i * n + i];
    const double ridge = kRelativeRidge * (trace / std::max(n, 1)) + kSmallestRidge;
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

void ComputeGltf(IAnimator& animator, std::vector<float>& buffer, std::vector<V3>& out) {
    const int n = animator.GetVertexCount();
    buffer.assign(3 * static_cast<std::size_t>(n), 0.0f);
    animator.ComputeVertices(buffer.data(), 3);
    out.resize(n);
    for (int v = 0; v < n; ++v) out[v] = ToGltf(EngineVertex(buffer.data(), v));
}

void RestJoints(IAnimator& animator) {
    animator.ResetFrame();
    animator.UpdateChannels();
    // Comes after UpdateChannels, so the zero angles are the last thing set on the joints.
    for (int j = 0; j < animator.GetJointCount(); ++j) animator.GetJoint(j)->SetRotation(0, 0, 0);
}

namespace {

// What the probes saw.
struct Probes {
    std::vector<std::vector<V3>> posed;  // per probe pose, the engine's vertices
    std::vector<std::vector<V3>> alone;  // per engine joint turned alone, the engine's vertices
};

// Probe poses: every angle of every joint at once, the engine's vertices
// and its joints' world transforms (into world); then each joint turned
// alone: the vertices that do not move then do not depend on it.
Probes Probe(IAnimator& animator, const SkinFitRules& rules, std::vector<std::vector<Affine>>& world) {
    const int jointCount = animator.GetJointCount();
    std::vector<float> buffer;
    Probes probes;
    probes.posed.resize(rules.probePoses);
    world.assign(rules.probePoses, std::vector<Affine>(jointCount));
    std::uint32_t state = rules.seed;
    for (int p = 0; p < rules.probePoses; ++p) {
        for (int j = 0; j < jointCount; ++j) {
            const float a1 = ProbeAngle(state, rules.probeAngle), a2 = ProbeAngle(state, rules.probeAngle),
                        a3 = ProbeAngle(state, rules.probeAngle);
            animator.GetJoint(j)->SetRotation(a1, a2, a3);
        }
        ComputeGltf(animator, buffer, probes.posed[p]);
        for (int j = 0; j < jointCount; ++j) world[p][j] = GltfFromEngine(animator.GetJoint(j)->GetWorldMatrix());
    }
    RestJoints(animator);
    probes.alone.resize(jointCount);
    for (int j = 0; j < jointCount; ++j) {
        animator.GetJoint(j)->SetRotation(rules.aloneAngles.x, rules.aloneAngles.y, rules.aloneAngles.z);
        ComputeGltf(animator, buffer, probes.alone[j]);
        RestJoints(animator);
    }
    return probes;
}

// The engine joints that move vertex v at rest position r when turned alone.
std::vector<int> Depends(const Probes& probes, int v, V3 r, const SkinFitRules& rules) {
    std::vector<int> depends;
    for (int j = 0; j < static_cast<int>(probes.alone.size()); ++j)
        if (Length(probes.alone[j][v] - r) > rules.linearTolerance) depends.push_back(j);
    return depends;
}

// Skin fit of vertex v at rest position r over the joints it depends on:
// p - r = sum_j h_j (W_j r - r). Only those joints are unknowns: a body's
// skeleton has more joints than the probes have equations, and a fit over
// all of them would match the probes with weights no other pose obeys.
// Returns h of every engine joint, and in residual how far the fit misses
// in the worst pose.
std::vector<double> FitLinearSkin(const Probes& probes, const std::vector<std::vector<Affine>>& world, int v, V3 r,
                                  const std::vector<int>& depends, float& residual) {
    const int J = static_cast<int>(world[0].size()), poses = static_cast<int>(world.size());
    const int m = static_cast<int>(depends.size());
    std::vector<double> a(m * m, 0.0), b(m, 0.0);
    std::vector<V3> e(m);
    for (int p = 0; p < poses; ++p) {
        const V3 d = probes.posed[p][v] - r;
        for (int i = 0; i < m; ++i) e[i] = world[p][depends[i]].Apply(r) - r;
        for (int i = 0; i < m; ++i) {
            b[i] += Dot(e[i], d);
            for (int k = 0; k < m; ++k) a[i * m + k] += Dot(e[i], e[k]);
        }
    }
    const std::vector<double> x = SolveRidge(a, b, m);
    std::vector<double> h(J, 0.0);
    for (int i = 0; i < m; ++i) h[depends[i]] = x[i];
    residual = 0;
    for (int p = 0; p < poses; ++p) {
        V3 q = r;
        for (int j : depends) q += (world[p][j].Apply(r) - r) * static_cast<float>(h[j]);
        residual = std::max(residual, Length(q - probes.posed[p][v]));
    }
    return h;
}

// The fitted h_j as skin weights of rig joints, the remainder on the root.
std::vector<std::pair<int, double>> SkinWeights(const std::vector<double>& h, const SkinFitRules& rules) {
    std::vector<std::pair<int, double>> weights;
    double sum = 0;
    for (int j = 0; j < static_cast<int>(h.size()); ++j)
        if (h[j] > rules.smallestWeight) {
            weights.emplace_back(j + 1, h[j]);
            sum += h[j];
        }
    if (1 - sum > rules.smallestWeight) weights.emplace_back(0, 1 - sum);
    return weights;
}

// The joints move vertex v, but not as any skin would (the neck zones
// rebuild the neck from lines between joints and vertices):
// p - r = sum_j (R_j - I) g_j + h_j t_j, with 4 unknowns per joint it
// depends on. Returns g and h of every engine joint, 0 for the others.
std::vector<double> FitCorrective(const Probes& probes, const std::vector<std::vector<Affine>>& world, int v, V3 r,
                                  const std::vector<int>& depends) {
    const int J = static_cast<int>(world[0].size()), poses = static_cast<int>(world.size());
    const int m = 4 * static_cast<int>(depends.size());
    std::vector<double> a2(m * m, 0.0), b2(m, 0.0), row(m);
    for (int p = 0; p < poses; ++p) {
        const V3 d = probes.posed[p][v] - r;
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
    const std::vector<double> x = SolveRidge(a2, b2, m);
    std::vector<double> full(4 * J, 0.0);
    for (int i = 0; i < static_cast<int>(depends.size()); ++i)
        for (int k = 0; k < 4; ++k) full[4 * depends[i] + k] = x[4 * i + k];
    return full;
}

}  // namespace

SkinFit FitSkin(IAnimator& animator, const std::vector<V3>& rest, const SkinFitRules& rules) {
    const int n = static_cast<int>(rest.size());
    SkinFit fit;
    const Probes probes = Probe(animator, rules, fit.world);
    fit.joints.resize(n);
    fit.weights.resize(n);
    for (int v = 0; v < n; ++v) {
        float residual = 0;
        const std::vector<int> depends = Depends(probes, v, rest[v], rules);
        const std::vector<double> h = FitLinearSkin(probes, fit.world, v, rest[v], depends, residual);
        if (residual <= rules.linearTolerance) {
            SetSkin(SkinWeights(h, rules), fit.joints[v], fit.weights[v]);
            continue;
        }
        fit.correctiveVertices.push_back(v);
        fit.correctiveFits.push_back(FitCorrective(probes, fit.world, v, rest[v], depends));
        SetSkin({}, fit.joints[v], fit.weights[v]);  // the root alone: the targets move it
    }
    return fit;
}

}  // namespace Tavora::Tool
