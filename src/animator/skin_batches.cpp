#include "animator/skin_batches.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "animator/skinning.h"

namespace Tavora {

// Damping table entries and pull offsets are stored in 16 bits.
static_assert(kMaxDampingTableMuscles * kMaxDampingTableMuscles <= 65536);
static_assert(4 * kMaxDampingTableMuscles <= 65536);
// One bit per joint group in a batch's mask.
static_assert(kMaxBatchedInfluences <= 31);

namespace {

// A vertex to batch, with the joint slots the kernel runs for it.
struct Entry {
    std::int32_t influences;
    std::int32_t groups;
    std::uint32_t vertex;  // index into the model's skin vertices
    std::array<std::int32_t, kMaxBatchedInfluences> matrix;  // first float of each group's world
    std::array<float, kMaxBatchedInfluences> weight;
};

// The joint slots of v. One influence follows the first group's joint
// alone, and an editing model's vertex without joint weight stays at rest:
// both become a single slot of weight 1, which leaves the transformed point
// unchanged.
Entry MakeEntry(const Model& model, std::uint32_t index, std::int32_t identity) {
    const SkinVertex& v = model.skinVertices[index];
    const JointWeight* jw = model.jointWeights.data() + v.firstJointWeight;
    auto world = [identity](std::int32_t joint) { return kWorldFloats * (joint >= 0 ? joint : identity); };
    Entry e{v.influenceCount, 0, index, {}, {}};
    if (v.influenceCount == 1) {
        e.groups = 1;
        e.matrix[0] = world(v.jointGroupCount > 0 ? jw[0].jointIndex : -1);
        e.weight[0] = 1.0f;
    } else if (!model.playback && v.weightSum <= Math3D::kEpsilon) {
        e.groups = 1;
        e.matrix[0] = world(-1);
        e.weight[0] = 1.0f;
    } else {
        e.groups = std::max(v.jointGroupCount, 0);
        for (std::int32_t g = 0; g < e.groups; ++g) {
            e.matrix[g] = world(jw[g].jointIndex);
            e.weight[g] = jw[g].weight;
        }
    }
    return e;
}

bool SameJoints(const Entry& a, const Entry& b) {
    return std::equal(a.matrix.begin(), a.matrix.begin() + a.groups, b.matrix.begin());
}

// Appends one batch of four vertices, in the layout BatchFloats, BatchInts
// and BatchShorts describe.
void AppendBatch(const Model& model, const Entry* const lane[4], SkinBatches& out) {
    const int n = lane[0]->influences;
    const int groups = lane[0]->groups;
    const std::int32_t muscles = static_cast<std::int32_t>(model.muscles.size());
    const SkinVertex* v[4];
    const MuscleInfluence* inf[4];
    for (int l = 0; l < 4; ++l) {
        v[l] = &model.skinVertices[lane[l]->vertex];
        inf[l] = model.influences.data() + v[l]->firstInfluence;
    }

    const std::size_t base = out.floats.size();
    out.floats.resize(base + static_cast<std::size_t>(BatchFloats(n, groups)));
    float* f = out.floats.data() + base;
    for (int l = 0; l < 4; ++l) {
        f[l] = v[l]->rest.x;
        f[4 + l] = v[l]->rest.y;
        f[8 + l] = v[l]->rest.z;
    }
    f += 12;
    if (n > 1) {
        for (int g = 0; g < groups; ++g)
            for (int l = 0; l < 4; ++l) f[4 * g + l] = lane[l]->weight[g];
        f += 4 * groups;
    }
    for (int l = 0; l < 4; ++l) {
        for (int i = 0; i < n; ++i) {
            // An editing model skips influences of negligible strength; a
            // zero coefficient drops their pull.
            const MuscleInfluence& m = inf[l][i];
            const bool skipped = !model.playback && m.strength <= Math3D::kEpsilon;
            const float coefficient = skipped ? 0.0f : m.weight * m.param;
            if (n == 1) {
                f[l] = coefficient;
                continue;
            }
            f[4 * i + l] = m.strength;
            f[4 * (n + i) + l] = m.inverseStrength;
            f[4 * (2 * n + i) + l] = coefficient;
        }
        if (n > 1) f[4 * 3 * n + l] = v[l]->decay;
    }

    std::int32_t mixed = 0;
    for (int g = 0; g < groups; ++g)
        for (int l = 0; l < 4; ++l)
            if (lane[l]->matrix[g] != lane[0]->matrix[g]) mixed |= 1 << g;
    out.ints.push_back(mixed);
    for (int l = 0; l < 4; ++l) out.ints.push_back(v[l]->outputIndex);
    for (int g = 0; g < groups; ++g)
        for (int l = 0; l < 4; ++l) out.ints.push_back(lane[l]->matrix[g]);

    for (int l = 0; l < 4; ++l)
        for (int i = 0; i < n; ++i) out.shorts.push_back(static_cast<std::uint16_t>(4 * inf[l][i].muscleIndex));
    // Entry (m_k, m_i) of each pair i < k holds the product for i first,
    // then the one for k.
    for (int i = 0; i < n; ++i)
        for (int k = i + 1; k < n; ++k)
            for (int l = 0; l < 4; ++l)
                out.shorts.push_back(static_cast<std::uint16_t>(inf[l][k].muscleIndex * muscles + inf[l][i].muscleIndex));
}

// A run of entries of equal counts, sorted by joints. Each set of vertices
// on the same joints fills whole batches; what is left of the sets shares
// batches of mixed joints at the end, the last padded with copies of its
// last vertex (writing the same value to the same output again).
void AppendRun(const Model& model, const Entry* entries, std::size_t count, SkinBatches& out) {
    SkinRun run;
    run.influences = entries[0].influences;
    run.groups = entries[0].groups;
    run.floats = static_cast<std::uint32_t>(out.floats.size());
    run.ints = static_cast<std::uint32_t>(out.ints.size());
    run.shorts = static_cast<std::uint32_t>(out.shorts.size());
    std::vector<const Entry*> mixed;
    for (std::size_t first = 0; first < count;) {
        std::size_t last = first + 1;
        while (last < count && SameJoints(entries[last], entries[first])) ++last;
        std::size_t e = first;
        for (; e + 4 <= last; e += 4) {
            const Entry* lane[4] = {&entries[e], &entries[e + 1], &entries[e + 2], &entries[e + 3]};
            AppendBatch(model, lane, out);
            ++run.batches;
        }
        for (; e < last; ++e) mixed.push_back(&entries[e]);
        first = last;
    }
    for (std::size_t e = 0; e < mixed.size(); e += 4) {
        const Entry* lane[4];
        for (std::size_t l = 0; l < 4; ++l) lane[l] = mixed[std::min(e + l, mixed.size() - 1)];
        AppendBatch(model, lane, out);
        ++run.batches;
    }
    out.runs.push_back(run);
}

}  // namespace

void BuildSkinBatches(const Model& model, SkinBatches& out) {
    out = SkinBatches{};
    out.worldCount = static_cast<std::int32_t>(model.joints.size()) + 1;
    out.pullCount = static_cast<std::int32_t>(model.muscles.size());
    const std::vector<SkinVertex>& vertices = model.skinVertices;

    // The last writer of each output index.
    std::vector<std::uint32_t> byOutput(vertices.size());
    std::iota(byOutput.begin(), byOutput.end(), 0u);
    std::stable_sort(byOutput.begin(), byOutput.end(), [&](std::uint32_t a, std::uint32_t b) {
        return vertices[a].outputIndex < vertices[b].outputIndex;
    });
    std::vector<bool> kept(vertices.size(), false);
    for (std::size_t k = 0; k < byOutput.size(); ++k)
        if (k + 1 == byOutput.size() || vertices[byOutput[k + 1]].outputIndex != vertices[byOutput[k]].outputIndex)
            kept[byOutput[k]] = true;

    const bool table = model.muscles.size() <= static_cast<std::size_t>(kMaxDampingTableMuscles);
    std::vector<Entry> entries;
    entries.reserve(vertices.size());
    for (std::uint32_t k = 0; k < vertices.size(); ++k) {
        if (!kept[k]) continue;
        const SkinVertex& v = vertices[k];
        if (table && v.influenceCount >= 1 && v.influenceCount <= kMaxBatchedInfluences &&
            v.jointGroupCount <= kMaxBatchedInfluences)
            entries.push_back(MakeEntry(model, k, out.worldCount - 1));
        else
            out.unbatched.push_back(v);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.influences != b.influences) return a.influences < b.influences;
        if (a.groups != b.groups) return a.groups < b.groups;
        return std::lexicographical_compare(a.matrix.begin(), a.matrix.begin() + a.groups, b.matrix.begin(),
                                            b.matrix.begin() + b.groups);
    });
    for (std::size_t first = 0; first < entries.size();) {
        std::size_t last = first + 1;
        while (last < entries.size() && entries[last].influences == entries[first].influences &&
               entries[last].groups == entries[first].groups)
            ++last;
        AppendRun(model, entries.data() + first, last - first, out);
        first = last;
    }
}

}  // namespace Tavora
