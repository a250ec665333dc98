#include "animator/skin_batches.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

namespace Tavora {

namespace {

// Muscle counts up to this get a per-frame table of the damping products
// |pull(a) . inversePull(b)| for every pair, which the batched kernels read
// instead of forming a dot product per pair of influences.
constexpr std::size_t kMaxDampingTableMuscles = 256;
// Pair entries a * muscleCount + b and muscle indices are stored in 16 bits.
static_assert(kMaxDampingTableMuscles * kMaxDampingTableMuscles <= 65536);
// One bit per joint group in a general batch's mask.
static_assert(kMaxBatchedInfluences <= 31);

// The joint slots the kernel runs for a vertex: the first float of each
// group's world in the kernel's matrix array, and the group's weight.
// Only the first `groups` entries are set.
struct Slots {
    std::int32_t groups;
    std::array<std::int32_t, kMaxBatchedInfluences> matrix;
    std::array<float, kMaxBatchedInfluences> weight;
};

// One influence follows the first group's joint alone, and an editing
// model's vertex without joint weight stays at rest: both become a single
// slot of weight 1, which leaves the transformed point unchanged.
Slots SlotsOf(const Model& model, const SkinVertex& v, std::int32_t identity, int width) {
    const JointWeight* jw = model.jointWeights.data() + v.firstJointWeight;
    auto world = [&](std::int32_t joint) { return WorldFloats(width) * (joint >= 0 ? joint : identity); };
    Slots s;
    if (v.influenceCount == 1) {
        s.groups = 1;
        s.matrix[0] = world(v.jointGroupCount > 0 ? jw[0].jointIndex : -1);
        s.weight[0] = 1.0f;
    } else if (!model.playback && v.weightSum <= Math3D::kEpsilon) {
        s.groups = 1;
        s.matrix[0] = world(-1);
        s.weight[0] = 1.0f;
    } else {
        s.groups = std::max(v.jointGroupCount, 0);
        for (std::int32_t g = 0; g < s.groups; ++g) {
            s.matrix[g] = world(jw[g].jointIndex);
            s.weight[g] = jw[g].weight;
        }
    }
    return s;
}

// Numbers lists of ints: equal lists get equal numbers, in the order of
// their first appearance.
class ListNumbers {
public:
    std::uint32_t Of(const std::int32_t* list, std::int32_t n) {
        // Neighbouring vertices mostly repeat the last list.
        if (!stored_.empty() && Equal(stored_[last_], list, n)) return last_;
        last_ = Find(list, n);
        return last_;
    }

private:
    std::uint32_t Find(const std::int32_t* list, std::int32_t n) {
        std::uint64_t h = 14695981039346656037ull ^ static_cast<std::uint32_t>(n);
        for (std::int32_t k = 0; k < n; ++k) h = (h ^ static_cast<std::uint32_t>(list[k])) * 1099511628211ull;
        auto [it, end] = byHash_.equal_range(h);
        for (; it != end; ++it) {
            if (Equal(stored_[it->second], list, n)) return it->second;
        }
        const auto number = static_cast<std::uint32_t>(stored_.size());
        stored_.push_back({pool_.size(), n});
        pool_.insert(pool_.end(), list, list + n);
        byHash_.emplace(h, number);
        return number;
    }

    struct Stored {
        std::size_t start;
        std::int32_t length;
    };
    // Lists are short: a plain loop beats a call to memcmp.
    bool Equal(const Stored& s, const std::int32_t* list, std::int32_t n) const {
        if (s.length != n) return false;
        const std::int32_t* stored = pool_.data() + s.start;
        for (std::int32_t k = 0; k < n; ++k)
            if (stored[k] != list[k]) return false;
        return true;
    }
    std::unordered_multimap<std::uint64_t, std::uint32_t> byHash_;
    std::vector<Stored> stored_;
    std::vector<std::int32_t> pool_;
    std::uint32_t last_ = 0;
};

// The sort key of a batched vertex: 16 bytes, not the vertex itself.
// Combinations compare by counts, joints and muscles; the vertex keeps model
// order among equals.
struct Key {
    std::uint32_t counts;   // influences << 8 | groups
    std::uint32_t joints;   // number of its list of worlds
    std::uint32_t muscles;  // number of its list of muscles
    std::uint32_t vertex;   // index into the model's skin vertices; keeps model order among equals
    bool operator<(const Key& o) const {
        if (counts != o.counts) return counts < o.counts;
        if (joints != o.joints) return joints < o.joints;
        if (muscles != o.muscles) return muscles < o.muscles;
        return vertex < o.vertex;
    }
};

// Sorts the keys by counts, joints and muscles, keeping model order among
// equals: the distinct combinations are few, so they are sorted, counted
// and the keys dealt out to them in one pass.
void SortKeys(std::vector<Key>& keys) {
    std::unordered_map<std::uint64_t, std::uint32_t> groupOf;
    std::vector<std::pair<Key, std::uint32_t>> groups;  // a key of the combination, its count
    std::vector<std::uint32_t> group(keys.size());
    std::uint64_t last = 0;
    std::uint32_t lastGroup = 0;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        // The counts follow from the lists (groups from the worlds, influences
        // from the muscles), so the two list numbers tell combinations apart.
        const std::uint64_t combination = static_cast<std::uint64_t>(keys[k].joints) << 32 | keys[k].muscles;
        if (k == 0 || combination != last) {  // neighbours mostly repeat the last combination
            auto [it, added] = groupOf.emplace(combination, static_cast<std::uint32_t>(groups.size()));
            if (added) groups.push_back({keys[k], 0});
            last = combination;
            lastGroup = it->second;
        }
        ++groups[lastGroup].second;
        group[k] = lastGroup;
    }
    std::vector<std::uint32_t> order(groups.size());
    for (std::uint32_t g = 0; g < order.size(); ++g) order[g] = g;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return groups[a].first < groups[b].first; });
    std::vector<std::size_t> start(groups.size());
    std::size_t next = 0;
    for (std::uint32_t g : order) {
        start[g] = next;
        next += groups[g].second;
    }
    std::vector<Key> sorted(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) sorted[start[group[k]]++] = keys[k];
    keys.swap(sorted);
}

class Builder {
public:
    Builder(const Model& model, int width, SkinBatches& out)
        : model_(model), width_(width), out_(out), muscleCount_(static_cast<std::int32_t>(model.muscles.size())) {}

    // One (influences, groups) run of sorted keys: uniform batches first,
    // then vertices on the same joints, then the rest, mixed, the last batch
    // padded with copies of its last vertex (writing the same value to the
    // same output again).
    void AppendRuns(const Key* keys, std::size_t count) {
        const std::size_t w = static_cast<std::size_t>(width_);
        std::vector<std::uint32_t> consecutive, scattered, general, mixed;
        for (std::size_t a = 0; a < count;) {
            std::size_t b = a + 1;
            while (b < count && keys[b].joints == keys[a].joints) ++b;
            std::vector<std::uint32_t> sameJoints;
            for (std::size_t c = a; c < b;) {
                std::size_t d = c + 1;
                while (d < b && keys[d].muscles == keys[c].muscles) ++d;
                std::size_t e = c;
                for (; e + w <= d; e += w) {
                    bool next = true;
                    for (std::size_t l = 1; l < w; ++l)
                        next = next && Output(keys[e + l].vertex) == Output(keys[e].vertex) + static_cast<std::int32_t>(l);
                    for (std::size_t l = 0; l < w; ++l) (next ? consecutive : scattered).push_back(keys[e + l].vertex);
                }
                for (; e < d; ++e) sameJoints.push_back(keys[e].vertex);
                c = d;
            }
            const auto full = static_cast<std::ptrdiff_t>(sameJoints.size() / w * w);
            general.insert(general.end(), sameJoints.begin(), sameJoints.begin() + full);
            mixed.insert(mixed.end(), sameJoints.begin() + full, sameJoints.end());
            a = b;
        }
        if (!mixed.empty())
            while (mixed.size() % w != 0) mixed.push_back(mixed.back());
        general.insert(general.end(), mixed.begin(), mixed.end());

        const std::int32_t n = static_cast<std::int32_t>(keys[0].counts >> 8);
        const std::int32_t groups = static_cast<std::int32_t>(keys[0].counts & 0xFF);
        AppendRun(BatchKind::UniformConsecutive, n, groups, consecutive);
        AppendRun(BatchKind::Uniform, n, groups, scattered);
        AppendRun(BatchKind::General, n, groups, general);
    }

private:
    std::int32_t Output(std::uint32_t vertex) const { return model_.skinVertices[vertex].outputIndex; }

    void AppendRun(BatchKind kind, std::int32_t n, std::int32_t groups, const std::vector<std::uint32_t>& lanes) {
        if (lanes.empty()) return;
        SkinRun run;
        run.influences = n;
        run.groups = groups;
        run.kind = kind;
        run.floats = static_cast<std::uint32_t>(out_.floats.size());
        run.ints = static_cast<std::uint32_t>(out_.ints.size());
        run.shorts = static_cast<std::uint32_t>(out_.shorts.size());
        run.batches = static_cast<std::uint32_t>(lanes.size() / static_cast<std::size_t>(width_));
        out_.floats.resize(out_.floats.size() + run.batches * static_cast<std::size_t>(BatchFloats(width_, n, groups)));
        out_.ints.resize(out_.ints.size() + run.batches * static_cast<std::size_t>(BatchInts(kind, width_, groups)));
        out_.shorts.resize(out_.shorts.size() + run.batches * static_cast<std::size_t>(BatchShorts(kind, width_, n)));
        float* f = out_.floats.data() + run.floats;
        std::int32_t* ints = out_.ints.data() + run.ints;
        std::uint16_t* shorts = out_.shorts.data() + run.shorts;
        for (std::size_t first = 0; first < lanes.size(); first += static_cast<std::size_t>(width_)) {
            AppendBatch(kind, lanes.data() + first, f, ints, shorts);
            f += BatchFloats(width_, n, groups);
            ints += BatchInts(kind, width_, groups);
            shorts += BatchShorts(kind, width_, n);
        }
        out_.runs.push_back(run);
    }

    // One batch in the layout skin_layout.h describes, into the room at f,
    // ints and shorts.
    void AppendBatch(BatchKind kind, const std::uint32_t* lane, float* f, std::int32_t* ints,
                     std::uint16_t* shorts) {
        const int w = width_;
        const SkinVertex* v[8] = {};
        const MuscleInfluence* inf[8] = {};
        Slots slots[8];
        for (Slots& slot : slots) slot.groups = 0;
        for (int l = 0; l < w; ++l) {
            v[l] = &model_.skinVertices[lane[l]];
            inf[l] = model_.influences.data() + v[l]->firstInfluence;
            slots[l] = SlotsOf(model_, *v[l], out_.worldCount - 1, w);
        }
        const int n = v[0]->influenceCount;
        const int groups = slots[0].groups;

        for (int l = 0; l < w; ++l) {
            f[l] = v[l]->rest.x;
            f[w + l] = v[l]->rest.y;
            f[2 * w + l] = v[l]->rest.z;
        }
        f += 3 * w;
        if (n > 1) {
            for (int g = 0; g < groups; ++g)
                for (int l = 0; l < w; ++l) f[w * g + l] = slots[l].weight[g];
            f += w * groups;
        }
        for (int l = 0; l < w; ++l) {
            for (int i = 0; i < n; ++i) {
                // An editing model skips influences of negligible strength; a
                // zero coefficient drops their pull.
                const MuscleInfluence& m = inf[l][i];
                const bool skipped = !model_.playback && m.strength <= Math3D::kEpsilon;
                const float coefficient = skipped ? 0.0f : m.weight * m.param;
                if (n == 1) {
                    f[l] = coefficient;
                    continue;
                }
                f[w * i + l] = m.strength;
                f[w * (n + i) + l] = m.inverseStrength;
                f[w * (2 * n + i) + l] = coefficient;
            }
            if (n > 1) f[w * 3 * n + l] = v[l]->decay;
        }

        const int lanes = kind == BatchKind::General ? w : 1;  // lanes with muscles of their own
        if (kind == BatchKind::General) {
            std::int32_t mixed = 0;
            for (int g = 0; g < groups; ++g)
                for (int l = 0; l < w; ++l)
                    if (slots[l].matrix[g] != slots[0].matrix[g]) mixed |= 1 << g;
            *ints++ = mixed;
        }
        const int outputs = kind == BatchKind::UniformConsecutive ? 1 : w;
        for (int l = 0; l < outputs; ++l) *ints++ = v[l]->outputIndex;
        for (int g = 0; g < groups; ++g)
            for (int l = 0; l < lanes; ++l) *ints++ = slots[l].matrix[g];

        for (int l = 0; l < lanes; ++l)
            for (int i = 0; i < n; ++i) *shorts++ = static_cast<std::uint16_t>(inf[l][i].muscleIndex);
        // Entry (m_k, m_i) of each pair i < k holds the product for i first,
        // then the one for k.
        for (int i = 0; i < n; ++i)
            for (int k = i + 1; k < n; ++k)
                for (int l = 0; l < lanes; ++l)
                    *shorts++ = static_cast<std::uint16_t>(inf[l][k].muscleIndex * muscleCount_ + inf[l][i].muscleIndex);
    }

    const Model& model_;
    const int width_;
    SkinBatches& out_;
    const std::int32_t muscleCount_;
};

}  // namespace

void BuildSkinBatches(const Model& model, int width, SkinBatches& out) {
    // The pools keep their storage for the next layout, as the model's do.
    out.runs.clear();
    out.floats.clear();
    out.ints.clear();
    out.shorts.clear();
    out.unbatched.clear();
    out.width = width;
    out.worldCount = static_cast<std::int32_t>(model.joints.size()) + 1;
    out.pullCount = static_cast<std::int32_t>(model.muscles.size());
    out.dampingTable = model.muscles.size() <= kMaxDampingTableMuscles;
    const std::vector<SkinVertex>& vertices = model.skinVertices;

    // The last writer of each output index. The reader admits no negative
    // index; one would be left to SkinPosition, in model order.
    std::int32_t outputs = 0;
    for (const SkinVertex& v : vertices) outputs = std::max(outputs, v.outputIndex + 1);
    std::vector<std::uint32_t> lastWriter(static_cast<std::size_t>(outputs));
    for (std::uint32_t k = 0; k < vertices.size(); ++k)
        if (vertices[k].outputIndex >= 0) lastWriter[static_cast<std::size_t>(vertices[k].outputIndex)] = k;

    ListNumbers jointLists, muscleLists;
    std::vector<Key> keys;
    keys.reserve(vertices.size());
    std::int32_t muscles[kMaxBatchedInfluences];
    for (std::uint32_t k = 0; k < vertices.size(); ++k) {
        const SkinVertex& v = vertices[k];
        if (v.outputIndex >= 0 && lastWriter[static_cast<std::size_t>(v.outputIndex)] != k) continue;
        if (v.outputIndex < 0 || !out.dampingTable || v.influenceCount < 1 || v.influenceCount > kMaxBatchedInfluences ||
            v.jointGroupCount > kMaxBatchedInfluences) {
            out.unbatched.push_back(v);
            continue;
        }
        const Slots slots = SlotsOf(model, v, out.worldCount - 1, width);
        const MuscleInfluence* inf = model.influences.data() + v.firstInfluence;
        for (std::int32_t i = 0; i < v.influenceCount; ++i) muscles[i] = inf[i].muscleIndex;
        keys.push_back({static_cast<std::uint32_t>(v.influenceCount) << 8 | static_cast<std::uint32_t>(slots.groups),
                        jointLists.Of(slots.matrix.data(), slots.groups), muscleLists.Of(muscles, v.influenceCount), k});
    }
    SortKeys(keys);

    Builder builder(model, width, out);
    for (std::size_t first = 0; first < keys.size();) {
        std::size_t last = first + 1;
        while (last < keys.size() && keys[last].counts == keys[first].counts) ++last;
        builder.AppendRuns(keys.data() + first, last - first);
        first = last;
    }
}

}  // namespace Tavora
