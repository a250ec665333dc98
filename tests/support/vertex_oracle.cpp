/*
 * Computes the expected vertex positions of an animator's model in two ways, both one vertex at a
 * time. Each blends the rest position through its joints, then adds every muscle's pull, damped by
 * the strength of the other muscles on that vertex. OracleVertices sums in double and can add the
 * head transform and the static vertices; KernelOrderVertices stays in float and keeps a fixed
 * order of operations. Both only read the model, so its joint matrices and muscle pulls must be
 * current before either is called.
 */
#include "support/vertex_oracle.h"

#include <cmath>

#include "animator/attenuation_table.h"

namespace Tavora::Testing {

using namespace Math3D;

namespace {
// Gives exp(o) in steps of 1/80, rounded to six decimals: o = -1 gives q = 80 and 0.367879. The
// negated test also sends NaN to 0, and a positive o that rounds to a step below zero gives 1.
double Attenuation(float o) {
    if (!(o > -4.97f)) return 0.0;
    const double q = std::nearbyint(-80.0f * o);
    if (q < 0) return 1.0;
    // exp(-199/80) is about 0.0831175, on the edge between two six-digit values, so this step is
    // pinned to the lower one instead of being left to round.
    if (q == 199) return 0.083117;
    return std::round(std::exp(-q / 80.0) * 1e6) / 1e6;
}

struct V {
    double x = 0, y = 0, z = 0;
};

V Of(Vec3 v) { return {v.x, v.y, v.z}; }

// The transform itself runs in single precision; only the sums built from its result are double.
V Through(const Matrix43& m, Vec3 p) { return Of(TransformPoint(p, m)); }
}  // namespace

std::vector<float> OracleVertices(const Animator& animator, bool staticOutput, const Matrix43* headTransform,
                                  float fill) {
    const Model& model = animator.model();
    std::vector<float> out(3 * static_cast<size_t>(model.vertexCount), fill);
    // Narrows to float before the head transform, which therefore applies to skin and static
    // vertices alike.
    auto store = [&](int index, V p) {
        Vec3 q{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
        if (headTransform != nullptr) q = TransformPoint(q, *headTransform);
        out[3 * static_cast<size_t>(index)] = q.x;
        out[3 * static_cast<size_t>(index) + 1] = q.y;
        out[3 * static_cast<size_t>(index) + 2] = q.z;
    };
    for (const SkinVertex& sv : model.skinVertices) {
        const MuscleInfluence* inf = model.influences.data() + sv.firstInfluence;
        const JointWeight* jw = model.jointWeights.data() + sv.firstJointWeight;
        const int n = sv.influenceCount;
        V p;
        // A lone influence has nothing to damp it, and the vertex follows its first joint whole:
        // jw[0].weight is not applied. A weight of 0.5 and a param of 0.8 add 0.4 of the pull.
        if (n == 1) {
            const int j = jw[0].jointIndex;
            p = j >= 0 ? Through(model.joints[j].World(), sv.rest) : Of(sv.rest);
            const Vec3 pull = model.muscles[inf[0].muscleIndex].Pull();
            const double k = double(inf[0].weight) * inf[0].param;
            p.x += k * pull.x;
            p.y += k * pull.y;
            p.z += k * pull.z;
            store(sv.outputIndex, p);
            continue;
        }
        // Without this an editing model's vertex with no joint weight would collapse towards the
        // origin, as the blend starts from zero. Muscles still move it afterwards.
        if (!model.playback && sv.weightSum <= kEpsilon) {
            p = Of(sv.rest);
        } else {
            for (int g = 0; g < sv.jointGroupCount; ++g) {
                const V q = jw[g].jointIndex >= 0 ? Through(model.joints[jw[g].jointIndex].World(), sv.rest)
                                                  : Of(sv.rest);
                p.x += jw[g].weight * q.x;
                p.y += jw[g].weight * q.y;
                p.z += jw[g].weight * q.z;
            }
        }
        for (int i = 0; i < n; ++i) {
            if (!model.playback && inf[i].strength <= kEpsilon) continue;
            const MuscleImpl& mi = model.muscles[inf[i].muscleIndex];
            // The exponent picks a table entry, so it is formed in single
            // precision as the engine stores it.
            float s = 0;
            // Sums over the other influences, including those the editing test above skips as i.
            // The absolute value makes opposing pulls damp as much as aligned ones.
            for (int k = 0; k < n; ++k) {
                if (k == i) continue;
                const Vec3 a = model.muscles[inf[k].muscleIndex].Pull();
                const Vec3 b = mi.InversePull();
                s += inf[k].strength * std::fabs(a.x * b.x + a.y * b.y + a.z * b.z);
            }
            const float o = s * inf[i].inverseStrength * sv.decay;
            const double k = Attenuation(o) * inf[i].weight * inf[i].param;
            const Vec3 pull = mi.Pull();
            p.x += k * pull.x;
            p.y += k * pull.y;
            p.z += k * pull.z;
        }
        store(sv.outputIndex, p);
    }
    // Statics are stored last, so one that shares an output index with a skin vertex wins.
    if (staticOutput)
        for (const StaticVertex& v : model.staticVertices) store(v.outputIndex, Of(v.position));
    return out;
}

std::vector<float> KernelOrderVertices(const Animator& animator, float fill) {
    const Model& model = animator.model();
    std::vector<float> out(3 * static_cast<size_t>(model.vertexCount), fill);
    const Matrix43 identity = Identity43();
    auto world = [&](int joint) -> const Matrix43& { return joint >= 0 ? model.joints[joint].World() : identity; };
    for (const SkinVertex& sv : model.skinVertices) {
        const MuscleInfluence* inf = model.influences.data() + sv.firstInfluence;
        const JointWeight* jw = model.jointWeights.data() + sv.firstJointWeight;
        const int n = sv.influenceCount;
        Vec3 p{0, 0, 0};
        if (n == 1) {
            p = TransformPoint(sv.rest, world(sv.jointGroupCount > 0 ? jw[0].jointIndex : -1));
        } else if (!model.playback && sv.weightSum <= kEpsilon) {
            p = TransformPoint(sv.rest, identity) * 1.0f;
        } else {
            for (int g = 0; g < sv.jointGroupCount; ++g) {
                const Vec3 q = TransformPoint(sv.rest, world(jw[g].jointIndex)) * jw[g].weight;
                // Starting from zero instead would turn a first term of -0 into +0 and break a
                // comparison of bits.
                p = g == 0 ? q : p + q;
            }
        }
        for (int i = 0; i < n; ++i) {
            const MuscleImpl& mi = model.muscles[inf[i].muscleIndex];
            const bool skipped = !model.playback && inf[i].strength <= kEpsilon;
            const float weightParam = skipped ? 0.0f : inf[i].weight * inf[i].param;
            float coefficient = weightParam;
            if (n > 1) {
                float s = 0;
                bool first = true;
                for (int k = 0; k < n; ++k) {
                    if (k == i) continue;
                    const float d = std::fabs(Dot(model.muscles[inf[k].muscleIndex].Pull(), mi.InversePull()));
                    s = first ? inf[k].strength * d : s + inf[k].strength * d;
                    first = false;
                }
                const float o = s * inf[i].inverseStrength * sv.decay;
                float e = 0.0f;
                if (o > -4.97f) {
                    // o = -1 picks entry 80 and any positive o entry 0. NaN fails the test above
                    // and leaves e at 0, so it never reaches the index.
                    const float q = std::nearbyint(std::fmin(std::fmax(-80.0f * o, 0.0f), 399.0f));
                    e = kAttenuation[static_cast<int>(q)];
                }
                coefficient = e * weightParam;
            }
            p = p + mi.Pull() * coefficient;
        }
        float* at = out.data() + 3 * static_cast<size_t>(sv.outputIndex);
        at[0] = p.x;
        at[1] = p.y;
        at[2] = p.z;
    }
    return out;
}

}  // namespace Tavora::Testing
