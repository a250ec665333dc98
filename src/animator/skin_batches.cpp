#include "animator/skin_batches.h"

#include <algorithm>
#include <numeric>

#include "animator/skinning.h"

namespace Tavora {

// Damping table entries and pull offsets are stored in 16 bits.
static_assert(kMaxDampingTableMuscles * kMaxDampingTableMuscles <= 65536);
static_assert(4 * kMaxDampingTableMuscles <= 65536);

namespace {

struct Entry {
    std::int32_t influences;
    std::int32_t groups;
    std::uint32_t vertex;  // index into the model's skin vertices
};

// Joint groups the kernel runs for v. One influence follows the first
// group's joint alone, and an editing model's vertex without joint weight
// stays at rest: both become a single slot of weight 1, which leaves the
// transformed point unchanged.
std::int32_t GroupCount(const Model& model, const SkinVertex& v) {
    if (v.influenceCount == 1) return 1;
    if (!model.playback && v.weightSum <= Math3D::kEpsilon) return 1;
    return std::max(v.jointGroupCount, 0);
}

void AppendJointSlots(const Model& model, const SkinVertex& v, std::int32_t identity, SkinBatches& out) {
    const JointWeight* jw = model.jointWeights.data() + v.firstJointWeight;
    auto world = [identity](std::int32_t joint) { return 16 * (joint >= 0 ? joint : identity); };
    if (v.influenceCount == 1) {
        out.joints.push_back({world(v.jointGroupCount > 0 ? jw[0].jointIndex : -1), 1.0f});
    } else if (!model.playback && v.weightSum <= Math3D::kEpsilon) {
        out.joints.push_back({world(-1), 1.0f});
    } else {
        for (std::int32_t g = 0; g < v.jointGroupCount; ++g) out.joints.push_back({world(jw[g].jointIndex), jw[g].weight});
    }
}

// The four lanes of one batch: the per-influence scalars lane by lane.
void AppendLanes(const Model& model, const SkinVertex* const lane[4], int n, SkinBatches& out) {
    const std::size_t base = out.lanes.size();
    out.lanes.resize(base + static_cast<std::size_t>(LaneFloats(n)));
    float* f = out.lanes.data() + base;
    const std::int32_t muscles = static_cast<std::int32_t>(model.muscles.size());
    for (int l = 0; l < 4; ++l) {
        const SkinVertex& v = *lane[l];
        const MuscleInfluence* inf = model.influences.data() + v.firstInfluence;
        for (int i = 0; i < n; ++i) {
            // An editing model skips influences of negligible strength; a
            // zero coefficient drops their pull.
            const bool skipped = !model.playback && inf[i].strength <= Math3D::kEpsilon;
            const float coefficient = skipped ? 0.0f : inf[i].weight * inf[i].param;
            if (n == 1) {
                f[l] = coefficient;
                continue;
            }
            f[4 * i + l] = inf[i].strength;
            f[4 * (n + i) + l] = inf[i].inverseStrength;
            f[4 * (2 * n + i) + l] = coefficient;
        }
        if (n > 1) f[4 * 3 * n + l] = v.decay;
    }
    // Entry (m_k, m_i) of each pair i < k holds the product for i first,
    // then the one for k.
    for (int i = 0; i < n; ++i)
        for (int k = i + 1; k < n; ++k) {
            for (int l = 0; l < 4; ++l) {
                const MuscleInfluence* inf = model.influences.data() + lane[l]->firstInfluence;
                out.pairs.push_back(static_cast<std::uint16_t>(inf[k].muscleIndex * muscles + inf[i].muscleIndex));
            }
        }
}

void AppendRun(const Model& model, const Entry* entries, std::size_t count, SkinBatches& out) {
    SkinRun run;
    run.influences = entries[0].influences;
    run.groups = entries[0].groups;
    run.batches = static_cast<std::uint32_t>((count + 3) / 4);
    run.vertex = static_cast<std::uint32_t>(out.outputs.size());
    run.joint = static_cast<std::uint32_t>(out.joints.size());
    run.pull = static_cast<std::uint32_t>(out.pulls.size());
    run.lane = static_cast<std::uint32_t>(out.lanes.size());
    run.pair = static_cast<std::uint32_t>(out.pairs.size());
    const int n = run.influences;
    for (std::uint32_t b = 0; b < run.batches; ++b) {
        const SkinVertex* lane[4];
        for (std::size_t l = 0; l < 4; ++l) {
            // Padding repeats the run's last vertex: it writes the same
            // value to the same output again.
            const std::size_t e = std::min<std::size_t>(4 * b + l, count - 1);
            const SkinVertex& v = model.skinVertices[entries[e].vertex];
            lane[l] = &v;
            for (float c : {v.rest.x, v.rest.y, v.rest.z}) out.rests.insert(out.rests.end(), 4, c);
            out.outputs.push_back(v.outputIndex);
            AppendJointSlots(model, v, out.worldCount - 1, out);
            const MuscleInfluence* inf = model.influences.data() + v.firstInfluence;
            for (int i = 0; i < n; ++i) out.pulls.push_back(static_cast<std::uint16_t>(4 * inf[i].muscleIndex));
        }
        AppendLanes(model, lane, n, out);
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
        if (table && v.influenceCount >= 1 && v.influenceCount <= kMaxBatchedInfluences)
            entries.push_back({v.influenceCount, GroupCount(model, v), k});
        else
            out.unbatched.push_back(v);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.influences != b.influences ? a.influences < b.influences : a.groups < b.groups;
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
