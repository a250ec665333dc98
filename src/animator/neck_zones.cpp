/*
 * Rebuilds neck vertices each frame from neck lines read back out of the output buffer. Build
 * expresses each zone vertex of a given pose as a weighted sum of points on two neighbouring lines
 * and a reference line, all at the vertex's height; Apply evaluates the same sums on the current
 * lines. Vertices bound once go through batched lane kernels, while vertices bound several times
 * are summed one binding at a time. Build has to succeed before Apply does anything, and the
 * batches must be laid out again whenever the lane width changes.
 */
#include "animator/neck_zones.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "animator/skin_kernel.h"

namespace Tavora {

using namespace Math3D;

namespace {

// The pattern must hold exactly one int conversion. Callers take a negative result as a missing
// set.
int FindSet(const Model& model, const char* pattern, int i) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, i);
    return FindVertexSetIndex(model, name);
}

// The single member of a vertex set, or -1 when it has another count.
int SingleMember(const VertexSet& set) {
    return set.set.members.size() == 1 ? static_cast<int>(set.set.members[0]) : -1;
}

// The stride counts floats and may be negative; as a ptrdiff_t it keeps the product out of int
// range trouble.
Vec3 ReadVertex(const float* out, std::ptrdiff_t stride, int index) {
    const float* p = out + stride * index;
    return {p[0], p[1], p[2]};
}

// One binding's share of its vertex: each line's point at the binding's
// height, weighted, added in line order.
void AddBinding(const NeckBinding& b, const NeckLine* lines[3], float* p) {
    for (int x = 0; x < 3; ++x) {
        const Vec3 q = (lines[x]->lower + lines[x]->span * b.param[x]) * b.weight[x];
        p[0] += q.x;
        p[1] += q.y;
        p[2] += q.z;
    }
}

}  // namespace

// The three line points share p's z, so the weights are solved in x and y alone, and as they sum
// to 1 they keep z too. Example: qa (0,0), qb (2,0), qr (0,2) and p (0.5,0.5) give det 4, beta
// 0.25, gamma 0.25 and weight 0.5 for line a. On false, param and weight may be partly written.
bool SolveNeckCoordinates(Vec3 p, const NeckLine& a, const NeckLine& b, const NeckLine& r, float param[3],
                          float weight[3]) {
    const NeckLine* lines[3] = {&a, &b, &r};
    Vec3 q[3];
    for (int x = 0; x < 3; ++x) {
        const NeckLine& line = *lines[x];
        if (std::fabs(line.span.z) < kEpsilon) return false;  // a line without height
        // Not limited to 0..1: with lower.z 10 and span.z 4, a point at z 11 gets 0.25 and one at
        // z 15 gets 1.25, beyond the line's upper end.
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
    // The determinant is the product of two side lengths and the sine between them, so comparing
    // it with that product tests the angle whatever the model's size. The negated form also
    // refuses NaN.
    if (!(std::fabs(det) > kEpsilon * scale)) return false;
    const float beta = (ry * px - rx * py) / det;
    const float gamma = (bx * py - by * px) / det;
    weight[0] = 1.0f - beta - gamma;
    weight[1] = beta;
    weight[2] = gamma;
    for (int x = 0; x < 3; ++x)
        if (!std::isfinite(param[x]) || !std::isfinite(weight[x])) return false;
    return true;
}

// Counting stops at the first gap: upper sets 0, 1 and 3 give 2. The matching lower and zone sets
// are checked in Build.
int NeckZones::CountLines(const Model& model) {
    if (model.vertexCount <= 0) return 0;
    int n = 0;
    while (FindSet(model, "Neck_Upper_%d", n) >= 0) ++n;
    return n;
}

// Empty lines_ is what turns Apply into a no-op. The lane choice is kept for the next Build.
void NeckZones::Clear() {
    lines_.clear();
    restLines_.clear();
    zoneSets_.clear();
    bindings_.clear();
    single_.clear();
    runs_.clear();
    batchFloats_.clear();
    batchVertices_.clear();
    batchConsecutive_.clear();
    lineFloats_.clear();
    shared_.clear();
    reference_ = restReference_ = NeckLine();
}

// pose is tightly packed, three floats per vertex. Results gather in locals and reach the members
// only after every set is found, so an early return leaves the zones empty rather than half built.
void NeckZones::Build(const Model& model, const float* pose, int n, const NeckLine& reference) {
    Clear();
    std::vector<NeckLine> lines(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int upperSet = FindSet(model, "Neck_Upper_%d", i);
        const int lowerSet = FindSet(model, "Neck_Lower_%d", i);
        if (upperSet < 0 || lowerSet < 0) return;
        const int upper = SingleMember(model.vertexSets[static_cast<std::size_t>(upperSet)]);
        const int lower = SingleMember(model.vertexSets[static_cast<std::size_t>(lowerSet)]);
        if (upper < 0 || lower < 0 || upper >= model.vertexCount || lower >= model.vertexCount) return;
        NeckLine& line = lines[static_cast<std::size_t>(i)];
        line.upperIndex = upper;
        line.lowerIndex = lower;
        line.lower = ReadVertex(pose, 3, lower);
        line.span = ReadVertex(pose, 3, upper) - line.lower;
    }
    std::vector<std::int32_t> zoneSets(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        zoneSets[static_cast<std::size_t>(i)] = FindSet(model, "Neck_Zone_%d", i);
        if (zoneSets[static_cast<std::size_t>(i)] < 0) return;
    }

    std::vector<int> counter(static_cast<std::size_t>(model.vertexCount), 0);
    std::vector<NeckBinding> bindings;
    for (int i = 0; i < n; ++i) {
        const VertexSet& zone = model.vertexSets[static_cast<std::size_t>(zoneSets[static_cast<std::size_t>(i)])];
        const int next = (i + 1) % n;
        for (std::uint32_t v : zone.set.members) {
            // Such an index would run past both pose and counter.
            if (v >= static_cast<std::uint32_t>(model.vertexCount)) continue;
            NeckBinding binding;
            binding.vertex = static_cast<std::int32_t>(v);
            binding.lineA = i;
            binding.lineB = next;
            if (!SolveNeckCoordinates(ReadVertex(pose, 3, binding.vertex), lines[static_cast<std::size_t>(i)],
                                      lines[static_cast<std::size_t>(next)], reference, binding.param, binding.weight))
                continue;  // degenerate: the vertex keeps its skinned position
            // Counts solved bindings, not zone memberships, so a degenerate one does not dilute
            // the mean.
            ++counter[v];
            bindings.push_back(binding);
        }
    }
    for (NeckBinding& binding : bindings) {
        const int c = counter[static_cast<std::size_t>(binding.vertex)];
        // Dividing here lets Apply just add: two bindings weighted 0.5, 0.25, 0.25 become 0.25,
        // 0.125, 0.125 each, and their sum is the mean.
        if (c > 1)
            for (float& w : binding.weight) w /= static_cast<float>(c);
    }
    for (const NeckBinding& binding : bindings)
        if (counter[static_cast<std::size_t>(binding.vertex)] > 1) shared_.push_back(binding);

    // The copy has to come before the move, which gives up the contents of lines.
    lines_ = lines;
    restLines_ = std::move(lines);
    reference_ = restReference_ = reference;
    zoneSets_ = std::move(zoneSets);
    bindings_ = std::move(bindings);
    for (const NeckBinding& binding : bindings_)
        if (counter[static_cast<std::size_t>(binding.vertex)] == 1) single_.push_back(binding);
    // Runs of bindings on the same pair of lines, in line order.
    std::stable_sort(single_.begin(), single_.end(), [](const NeckBinding& a, const NeckBinding& b) {
        // Equal pairs keep their member order, so consecutive vertices can still share a batch.
        return a.lineA != b.lineA ? a.lineA < b.lineA : a.lineB < b.lineB;
    });
    // Six floats per line plus one slot for the reference line, sized here so that Apply only
    // overwrites them.
    lineFloats_.assign(6 * (lines_.size() + 1), 0.0f);
    LayOut();
}

// Before a successful Build this only records the choice, which LayOut reads later.
void NeckZones::UseLanes(int lanes) {
    lanes_ = lanes;
    if (!lines_.empty()) LayOut();
}

void NeckZones::LayOut() {
    width_ = lanes_ == 4 || SkinKernel::WidestLanes() == 4 ? 4 : 8;
    const auto w = static_cast<std::size_t>(width_);
    runs_.clear();
    batchFloats_.clear();
    batchVertices_.clear();
    batchConsecutive_.clear();
    for (std::size_t first = 0; first < single_.size();) {
        std::size_t last = first + 1;
        while (last < single_.size() && single_[last].lineA == single_[first].lineA &&
               single_[last].lineB == single_[first].lineB)
            ++last;
        // first counts batches, not bindings, and the batch count rounds up: 10 bindings at width
        // 4 make 3 batches.
        NeckRun run{single_[first].lineA, single_[first].lineB, static_cast<std::uint32_t>(batchVertices_.size() / w),
                    static_cast<std::uint32_t>((last - first + w - 1) / w)};
        for (std::uint32_t batch = 0; batch < run.batches; ++batch) {
            float f[NeckBatchFloats(8)];
            for (std::size_t l = 0; l < w; ++l) {
                // The index stops at the run's last binding, which pads the final batch: with 10
                // bindings at width 4, its lanes hold 8, 9, 9, 9. The repeats write the same value
                // to the same vertex.
                const NeckBinding& b = single_[std::min(first + w * batch + l, last - 1)];
                for (std::size_t x = 0; x < 3; ++x) {
                    f[w * x + l] = b.param[x];
                    // Weights follow the three parameter rows: at width 4, lane 2 of line B's
                    // weight is at 4 * (3 + 1) + 2 = 18.
                    f[w * (3 + x) + l] = b.weight[x];
                }
                batchVertices_.push_back(b.vertex);
            }
            batchFloats_.insert(batchFloats_.end(), f, f + NeckBatchFloats(width_));
            // Taken after the pushes, since they may move the storage.
            const std::int32_t* v = batchVertices_.data() + batchVertices_.size() - w;
            bool consecutive = true;
            // Padding repeats a vertex and so clears the flag, keeping such a batch off the packed
            // store that writes consecutive vertices.
            for (std::size_t l = 1; l < w; ++l) consecutive = consecutive && v[l] == v[0] + static_cast<std::int32_t>(l);
            batchConsecutive_.push_back(consecutive ? 1 : 0);
        }
        runs_.push_back(run);
        first = last;
    }
}

void NeckZones::Apply(float* out, int stride, const NeckLine* reference) {
    if (lines_.empty()) return;
    const std::ptrdiff_t step = stride;
    // All lines are read before any vertex is written, because a line's end may itself be bound in
    // a zone.
    for (NeckLine& line : lines_) {
        line.lower = ReadVertex(out, step, line.lowerIndex);
        line.span = ReadVertex(out, step, line.upperIndex) - line.lower;
    }
    // Without a reference, the line of the last frame that had one stays in use, or else the one
    // from Build.
    if (reference != nullptr) {
        reference_.lower = reference->lower;
        reference_.span = reference->span;
    }

    if (stride > -3 && stride < 3) {
        // The floats of neighbouring outputs overlap, so the order of the
        // writes decides what stays: binding order, as for the skin.
        ApplyInOrder(out, step, bindings_);
        return;
    }

    // Vertices bound once, four or eight at a time: each coordinate is the
    // sum, from 0, of the three lines' points at the binding's heights,
    // weighted, in line order, as the binding-by-binding sum gives it.
    const std::size_t n = lines_.size();
    for (std::size_t i = 0; i <= n; ++i) {
        // The reference goes in slot n, the index handed to the kernel as referenceLine.
        const NeckLine& line = i < n ? lines_[i] : reference_;
        float* f = lineFloats_.data() + 6 * i;
        f[0] = line.lower.x, f[1] = line.lower.y, f[2] = line.lower.z;
        f[3] = line.span.x, f[4] = line.span.y, f[5] = line.span.z;
    }
    const NeckKernelInputs kernel{runs_.data(), runs_.size(), batchFloats_.data(), batchVertices_.data(),
                                  batchConsecutive_.data(), lineFloats_.data(), static_cast<std::int32_t>(n),
                                  out, step};
    // The kernel must match the width LayOut used, as it steps through the batches by that width.
    if (width_ == 8)
        WriteNeckRuns8(kernel);
    else
        WriteNeckRuns4(kernel);

    // Vertices bound in several zones: the mean of their reconstructions.
    ApplyInOrder(out, step, shared_);
}

// Zeroes the bindings' vertices, then adds binding by binding.
void NeckZones::ApplyInOrder(float* out, std::ptrdiff_t step, const std::vector<NeckBinding>& bindings) const {
    // Zeroing is a pass of its own: done inside the adding loop, a vertex's second binding would
    // wipe out the share of its first.
    for (const NeckBinding& b : bindings) {
        float* p = out + step * b.vertex;
        p[0] = p[1] = p[2] = 0.0f;
    }
    for (const NeckBinding& b : bindings) {
        // Line A, line B, reference: the order in which param and weight were solved.
        const NeckLine* lines[3] = {&lines_[static_cast<std::size_t>(b.lineA)],
                                    &lines_[static_cast<std::size_t>(b.lineB)], &reference_};
        AddBinding(b, lines, out + step * b.vertex);
    }
}

}  // namespace Tavora
