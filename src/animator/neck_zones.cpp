// Neck zones: a ring of vertical neck lines from below the neck up to the
// head, and a reference line from the neck joint (tag 4) to the head joint
// (tag 3). Neck vertices are bound to the lines beside them at load time and
// rebuilt from the current lines at the end of every frame.
#include "animator/neck_zones.h"

#include <cmath>
#include <new>
#include <cstdio>
#include <vector>

#include "animator/animator.h"

namespace Tavora {

using namespace Math3D;

namespace {
constexpr int kNeckJointTag = 4;
constexpr int kHeadJointTag = 3;

Vec3 Translation(const Matrix43& m) { return Row(m, 3); }

bool Finite(float v) { return std::isfinite(v); }

int FindSet(const Animator& animator, const char* pattern, int i) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, i);
    return animator.FindVertexSetIndex(name);
}

// The single member of a vertex set, or -1 when it has another count.
int SingleMember(const VertexSet& set) {
    return set.set.members.size() == 1 ? static_cast<int>(set.set.members[0]) : -1;
}

Vec3 ReadVertex(const float* out, int stride, int index) {
    const float* p = out + static_cast<std::ptrdiff_t>(stride) * index;
    return {p[0], p[1], p[2]};
}
}  // namespace

bool SolveNeckCoordinates(Vec3 p, const NeckLine& a, const NeckLine& b, const NeckLine& r, float param[3],
                          float weight[3]) {
    const NeckLine* lines[3] = {&a, &b, &r};
    Vec3 q[3];
    for (int x = 0; x < 3; ++x) {
        const NeckLine& line = *lines[x];
        if (std::fabs(line.span.z) < kEpsilon) return false;  // a line without height
        param[x] = (p.z - line.lower.z) / line.span.z;
        q[x] = line.lower + line.span * param[x];
    }
    const Vec3 qa = q[0], qb = q[1], qr = q[2];
    const float bx = qb.x - qa.x, by = qb.y - qa.y;
    const float rx = qr.x - qa.x, ry = qr.y - qa.y;
    const float px = p.x - qa.x, py = p.y - qa.y;
    const float det = ry * bx - rx * by;
    // A flat triangle (one neck line, or lines through the reference point).
    const float scale = std::sqrt((bx * bx + by * by) * (rx * rx + ry * ry));
    if (!(std::fabs(det) > kEpsilon * scale)) return false;
    const float beta = (ry * px - rx * py) / det;
    const float gamma = (bx * py - by * px) / det;
    weight[0] = 1.0f - beta - gamma;
    weight[1] = beta;
    weight[2] = gamma;
    for (int x = 0; x < 3; ++x)
        if (!Finite(param[x]) || !Finite(weight[x])) return false;
    return true;
}

bool Animator::ReferenceJointPositions(Vec3& lower, Vec3& upper) {
    Joint* neck = FindJointByTag(kNeckJointTag, nullptr);
    Joint* head = FindJointByTag(kHeadJointTag, nullptr);
    if (neck == nullptr || head == nullptr) return false;
    lower = Translation(static_cast<JointImpl*>(neck)->PivotWorld());
    upper = Translation(static_cast<JointImpl*>(head)->PivotWorld());
    // The neck lines are read from the output, which carries the head
    // transform; the reference line must live in the same space.
    if (headTransformOn_) {
        lower = TransformPoint(lower, headTransform_);
        upper = TransformPoint(upper, headTransform_);
    }
    return true;
}

void Animator::BuildNeckZones() {
    UpdateJoints();
    neck_.Clear();
    if (model_.vertexCount <= 0) return;

    // The conventions are checked before the pose is computed: a model
    // without neck sets costs no extra frame at load.
    int n = 0;
    while (FindSet(*this, "Neck_Upper_%d", n) >= 0) ++n;
    if (n == 0) return;

    // The load-time pose, with the static vertices written too.
    std::vector<float> pose(3 * static_cast<size_t>(model_.vertexCount), 0.0f);
    const bool staticOutput = staticOutput_;
    staticOutput_ = true;
    const bool posed = ComputeVertices(pose.data(), 3);
    staticOutput_ = staticOutput;
    if (!posed) throw std::bad_alloc();  // fails the load

    std::vector<NeckLine> lines(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int upperSet = FindSet(*this, "Neck_Upper_%d", i);
        const int lowerSet = FindSet(*this, "Neck_Lower_%d", i);
        if (upperSet < 0 || lowerSet < 0) return;
        const int upper = SingleMember(model_.vertexSets[static_cast<size_t>(upperSet)]);
        const int lower = SingleMember(model_.vertexSets[static_cast<size_t>(lowerSet)]);
        if (upper < 0 || lower < 0 || upper >= model_.vertexCount || lower >= model_.vertexCount) return;
        NeckLine& line = lines[static_cast<size_t>(i)];
        line.upperIndex = upper;
        line.lowerIndex = lower;
        line.lower = ReadVertex(pose.data(), 3, lower);
        line.span = ReadVertex(pose.data(), 3, upper) - line.lower;
    }
    NeckLine reference;
    Vec3 neck, head;
    if (!ReferenceJointPositions(neck, head)) return;
    reference.lower = neck;
    reference.span = head - neck;

    std::vector<std::int32_t> zoneSets(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        zoneSets[static_cast<size_t>(i)] = FindSet(*this, "Neck_Zone_%d", i);
        if (zoneSets[static_cast<size_t>(i)] < 0) return;
    }

    std::vector<int> counter(static_cast<size_t>(model_.vertexCount), 0);
    std::vector<NeckBinding> bindings;
    for (int i = 0; i < n; ++i) {
        const VertexSet& zone = model_.vertexSets[static_cast<size_t>(zoneSets[static_cast<size_t>(i)])];
        const int next = (i + 1) % n;
        for (std::uint32_t v : zone.set.members) {
            if (v >= static_cast<std::uint32_t>(model_.vertexCount)) continue;
            NeckBinding binding;
            binding.vertex = static_cast<std::int32_t>(v);
            binding.lineA = i;
            binding.lineB = next;
            if (!SolveNeckCoordinates(ReadVertex(pose.data(), 3, binding.vertex), lines[static_cast<size_t>(i)],
                                      lines[static_cast<size_t>(next)], reference, binding.param, binding.weight))
                continue;  // degenerate: the vertex keeps its skinned position
            ++counter[v];
            bindings.push_back(binding);
        }
    }
    for (NeckBinding& binding : bindings) {
        const int c = counter[static_cast<size_t>(binding.vertex)];
        if (c > 1)
            for (float& w : binding.weight) w /= static_cast<float>(c);
    }

    neck_.lines = lines;
    neck_.restLines = std::move(lines);
    neck_.reference = neck_.restReference = reference;
    neck_.zoneSets = std::move(zoneSets);
    neck_.bindings = std::move(bindings);
}

bool Animator::ApplyNeckZones(float* out, int stride) {
    if (neck_.lines.empty()) return true;
    for (NeckLine& line : neck_.lines) {
        line.lower = ReadVertex(out, stride, line.lowerIndex);
        line.span = ReadVertex(out, stride, line.upperIndex) - line.lower;
    }
    Vec3 neck, head;
    if (ReferenceJointPositions(neck, head)) {
        neck_.reference.lower = neck;
        neck_.reference.span = head - neck;
    }
    if (neck_.bindings.empty()) return true;

    for (const NeckBinding& b : neck_.bindings) {
        float* p = out + static_cast<std::ptrdiff_t>(stride) * b.vertex;
        p[0] = p[1] = p[2] = 0.0f;
    }
    for (const NeckBinding& b : neck_.bindings) {
        const NeckLine* lines[3] = {&neck_.lines[static_cast<size_t>(b.lineA)],
                                    &neck_.lines[static_cast<size_t>(b.lineB)], &neck_.reference};
        float* p = out + static_cast<std::ptrdiff_t>(stride) * b.vertex;
        for (int x = 0; x < 3; ++x) {
            const Vec3 q = (lines[x]->lower + lines[x]->span * b.param[x]) * b.weight[x];
            p[0] += q.x;
            p[1] += q.y;
            p[2] += q.z;
        }
    }
    return true;
}

bool Animator::HasNeckZones() { return !neck_.lines.empty(); }

}  // namespace Tavora
