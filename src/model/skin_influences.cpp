#include "model/skin_influences.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace Tavora {

using namespace Math3D;

namespace {
MuscleInfluence* Slice(Model& model, const SkinVertex& vertex) {
    return model.influences.data() + vertex.firstInfluence;
}

// Single precision at every step, as the cut value is compared against the
// same product later.
float Strength(const MuscleInfluence& influence) {
    const float weightParam = influence.weight * influence.param;
    return weightParam * influence.weight;
}
}  // namespace

namespace {
float DecayOf(std::int32_t n) {
    const double count = n;
    return static_cast<float>(std::log(1.0 / count) * 0.5 / (count - 1.0));
}
}  // namespace

float InfluenceDecay(std::int32_t n) {
    if (n < 2) return 0.0f;
    // Every vertex of a common count gets the same value: worked out once.
    static const std::array<float, 33> common = [] {
        std::array<float, 33> decay{};
        for (std::int32_t k = 2; k < 33; ++k) decay[static_cast<std::size_t>(k)] = DecayOf(k);
        return decay;
    }();
    return n < 33 ? common[static_cast<std::size_t>(n)] : DecayOf(n);
}

int OwnerJointIndex(const Model& model, std::int32_t muscleIndex) {
    const JointImpl* owner = model.muscles[static_cast<std::size_t>(muscleIndex)].Owner();
    return owner == nullptr ? -1 : static_cast<int>(owner - model.joints.data());
}

namespace {
// The owning joint of a muscle: from a table looked up once per model when
// there is one, else from the muscle itself.
struct Owners {
    const Model& model;
    const std::int32_t* table = nullptr;
    int operator()(std::int32_t muscle) const {
        return table != nullptr ? table[muscle] : OwnerJointIndex(model, muscle);
    }
};

// The steps over a vertex's slice; OwnerAt(k) is the owning joint of the
// slice's influence k.
void SortBy(const Owners& ownerOf, Model& model, SkinVertex& vertex, std::int32_t* sortedOwners = nullptr);
template <class OwnerAt>
std::int32_t CountBy(const OwnerAt& ownerAt, SkinVertex& vertex);
template <class OwnerAt>
std::uint32_t BuildBy(const OwnerAt& ownerAt, Model& model, SkinVertex& vertex, std::uint32_t slice);

// Owner lookups for the influences of one slice.
struct SliceOwners {
    const Owners& ownerOf;
    const MuscleInfluence* influences;
    int operator()(std::int32_t k) const { return ownerOf(influences[k].muscleIndex); }
};
SliceOwners OwnersOfSlice(const Owners& ownerOf, const Model& model, const SkinVertex& vertex) {
    return {ownerOf, model.influences.data() + vertex.firstInfluence};
}
}  // namespace

// In chunks: the distances of a chunk first, then their curves, so that
// the square roots and the curve evaluations of neighbouring influences
// overlap instead of waiting on each other.
void ComputeInfluenceWeights(Model& model, SkinVertex& vertex) {
    if (!model.hasSplines) return;
    MuscleInfluence* influences = Slice(model, vertex);
    const MuscleImpl* muscles = model.muscles.data();
    constexpr std::int32_t kChunk = 16;
    float distance[kChunk];
    for (std::int32_t first = 0; first < vertex.influenceCount; first += kChunk) {
        const std::int32_t count = std::min(kChunk, vertex.influenceCount - first);
        MuscleInfluence* chunk = influences + first;
        for (std::int32_t k = 0; k < count; ++k) {
            const MuscleInfluence& influence = chunk[k];
            const MuscleImpl& muscle = muscles[influence.muscleIndex];
            const Vec3 point =
                influence.param > 1.0f ? muscle.Insertion() : muscle.Origin() + muscle.Axis() * influence.param;
            const Vec3 offset = vertex.rest - point;
            distance[k] = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
        }
        for (std::int32_t k = 0; k < count; ++k) {
            MuscleInfluence& influence = chunk[k];
            if (influence.param < kEpsilon) {
                influence.param = 0.0f;
                influence.weight = 0.0f;
                continue;
            }
            const SplineCub& falloff = muscles[influence.muscleIndex].Falloff();
            const int keys = falloff.Count();
            const float d = distance[k];
            // A NaN distance fails both tests and gets no weight.
            if (keys == 0 || d < falloff.KeyX(0) || !(d < falloff.KeyX(keys - 1))) {
                influence.weight = 0.0f;
                continue;
            }
            influence.weight = std::clamp(falloff.Evaluate(d), 0.0f, 1.0f);
        }
    }
}

bool PruneInfluences(Model& model, SkinVertex& vertex, float threshold, std::int32_t maxInfluences,
                     std::vector<float>& scratch) {
    MuscleInfluence* influences = Slice(model, vertex);
    std::int32_t n = vertex.influenceCount;

    if (n == 1 && influences[0].weight * influences[0].param < threshold &&
        model.muscles[static_cast<std::size_t>(influences[0].muscleIndex)].Owner() != nullptr) {
        MuscleInfluence& only = influences[0];
        only.param = std::max(only.param, 0.0001f);
        only.weight = static_cast<float>((static_cast<double>(threshold) + 1e-10) / only.param);
        return true;
    }

    const auto limit = static_cast<std::uint32_t>(maxInfluences);
    if (static_cast<std::uint32_t>(n) > limit) {
        // The strongest `limit` strengths above the threshold, descending;
        // a new value goes after any equal ones.
        scratch.clear();
        for (std::int32_t k = 0; k < n; ++k) {
            if (!(influences[k].weight > threshold)) continue;
            const float s = Strength(influences[k]);
            auto at = std::find_if(scratch.begin(), scratch.end(), [s](float e) { return e < s; });
            scratch.insert(at, s);
            if (scratch.size() > limit) scratch.pop_back();
        }
        if (scratch.empty()) {
            vertex.influenceCount = 0;
            return false;
        }
        if (!(scratch.back() < threshold)) threshold = scratch.back();
    }

    // Compacting forwards keeps the survivors in order, as removing from the
    // back would.
    std::int32_t kept = 0;
    for (std::int32_t k = 0; k < n; ++k) {
        if (Strength(influences[k]) < threshold) continue;
        if (kept != k) influences[kept] = influences[k];
        ++kept;
    }
    vertex.influenceCount = n = kept;
    return n > 0;
}

void SortInfluences(Model& model, SkinVertex& vertex) { SortBy(Owners{model}, model, vertex); }

namespace {
// With sortedOwners (room for kShortSlice), a short slice also leaves there
// the owners of its influences in their new order.
constexpr std::int32_t kShortSlice = 16;

void SortBy(const Owners& ownerOf, Model& model, SkinVertex& vertex, std::int32_t* sortedOwners) {
    const std::int32_t n = vertex.influenceCount;
    if (n < 1) return;  // the pool may be empty
    MuscleInfluence* first = Slice(model, vertex);
    MuscleInfluence* last = first + n;
    if (n > kShortSlice) {
        std::stable_sort(first, last, [&ownerOf](const MuscleInfluence& a, const MuscleInfluence& b) {
            return ownerOf(a.muscleIndex) < ownerOf(b.muscleIndex);
        });
        return;
    }
    // Slices are short: their keys, owner * 32 + k, which order the
    // influences stably by owner and are all different, are sorted, and the
    // slice is rearranged after them only if that moved any. Up to four
    // keys go through a sorting network, whose exchanges take no branch,
    // since the owners' order cannot be predicted; more by insertion.
    std::int32_t key[kShortSlice];
    for (std::int32_t k = 0; k < n; ++k) key[k] = ownerOf(first[k].muscleIndex) * 32 + k;
    const auto exchange = [&key](int i, int j) {
        const std::int32_t a = key[i], b = key[j];
        key[i] = std::min(a, b);
        key[j] = std::max(a, b);
    };
    switch (n) {
        case 1: break;
        case 2: exchange(0, 1); break;
        case 3: exchange(0, 1), exchange(1, 2), exchange(0, 1); break;
        case 4: exchange(0, 1), exchange(2, 3), exchange(0, 2), exchange(1, 3), exchange(1, 2); break;
        default:
            for (std::int32_t i = 1; i < n; ++i) {
                const std::int32_t x = key[i];
                std::int32_t j = i;
                for (; j > 0 && key[j - 1] > x; --j) key[j] = key[j - 1];
                key[j] = x;
            }
    }
    bool moved = false;
    for (std::int32_t k = 0; k < n; ++k) moved |= (key[k] & 31) != k;
    if (moved) {
        // Copied as bytes, so that nothing is initialised first.
        unsigned char copy[kShortSlice * sizeof(MuscleInfluence)];
        std::memcpy(copy, first, static_cast<std::size_t>(n) * sizeof(MuscleInfluence));
        for (std::int32_t k = 0; k < n; ++k)
            std::memcpy(first + k, copy + static_cast<std::size_t>(key[k] & 31) * sizeof(MuscleInfluence),
                        sizeof(MuscleInfluence));
    }
    if (sortedOwners != nullptr)
        for (std::int32_t k = 0; k < n; ++k) sortedOwners[k] = key[k] >> 5;  // rounds down: -1 stays -1
}
}  // namespace

void FinishInfluences(Model& model, SkinVertex& vertex) {
    MuscleInfluence* influences = Slice(model, vertex);
    vertex.weightSum = 0.0f;
    for (std::int32_t k = 0; k < vertex.influenceCount; ++k) {
        MuscleInfluence& influence = influences[k];
        vertex.weightSum += influence.weight;
        influence.strength = Strength(influence);
        influence.inverseStrength = influence.strength < kEpsilon ? 1e20f : 1.0f / influence.strength;
    }
}

std::int32_t CountJointGroups(const Model& model, SkinVertex& vertex) {
    return CountBy(OwnersOfSlice(Owners{model}, model, vertex), vertex);
}

std::uint32_t BuildJointWeights(Model& model, SkinVertex& vertex, std::uint32_t slice) {
    return BuildBy(OwnersOfSlice(Owners{model}, model, vertex), model, vertex, slice);
}

namespace {
template <class OwnerAt>
std::int32_t CountBy(const OwnerAt& ownerAt, SkinVertex& vertex) {
    if (vertex.jointGroupCount >= 0) return vertex.jointGroupCount;
    std::int32_t groups = vertex.influenceCount == 0 ? 0 : 1;
    for (std::int32_t k = 1; k < vertex.influenceCount; ++k)
        if (ownerAt(k) != ownerAt(k - 1)) ++groups;
    vertex.jointGroupCount = groups;
    return groups;
}

template <class OwnerAt>
std::uint32_t BuildBy(const OwnerAt& ownerAt, Model& model, SkinVertex& vertex, std::uint32_t slice) {
    if (vertex.jointGroupCount <= 0) return slice;
    vertex.firstJointWeight = slice;
    const MuscleInfluence* influences = Slice(model, vertex);
    JointWeight* weights = model.jointWeights.data() + slice;
    std::int32_t current = 0;
    weights[0] = {ownerAt(0), influences[0].weight};
    for (std::int32_t k = 1; k < vertex.influenceCount; ++k) {
        const int joint = ownerAt(k);
        if (joint == weights[current].jointIndex) {
            weights[current].weight += influences[k].weight;
        } else if (current + 1 < vertex.jointGroupCount) {
            weights[++current] = {joint, influences[k].weight};
        }
    }
    if (!(vertex.weightSum < kEpsilon)) {
        const float scale = 1.0f / vertex.weightSum;
        for (std::int32_t g = 0; g < vertex.jointGroupCount; ++g) weights[g].weight *= scale;
    } else {
        const float share = 1.0f / static_cast<float>(vertex.influenceCount);
        for (std::int32_t g = 0; g < vertex.jointGroupCount; ++g) weights[g].weight = share;
    }
    return slice + static_cast<std::uint32_t>(vertex.jointGroupCount);
}

}  // namespace

// A vertex has no more groups than influences, so the pool is sized for
// those first and cut to the groups at the end. A short slice's owners come
// out of its sort.
SkinPreparation::SkinPreparation(Model& model, std::size_t influences) : model_(model), owners_(model.muscles.size()) {
    for (std::size_t m = 0; m < owners_.size(); ++m) owners_[m] = OwnerJointIndex(model, static_cast<std::int32_t>(m));
    model.jointWeights.resize(influences);
}

void SkinPreparation::Add(SkinVertex& vertex) {
    const Owners ownerOf{model_, owners_.data()};
    if (vertex.influenceCount <= kShortSlice) {
        std::int32_t owners[kShortSlice];
        SortBy(ownerOf, model_, vertex, owners);
        FinishInfluences(model_, vertex);
        const auto ownerAt = [&owners](std::int32_t k) { return owners[k]; };
        CountBy(ownerAt, vertex);
        slice_ = BuildBy(ownerAt, model_, vertex, slice_);
    } else {
        SortBy(ownerOf, model_, vertex);
        FinishInfluences(model_, vertex);
        const SliceOwners ownerAt = OwnersOfSlice(ownerOf, model_, vertex);
        CountBy(ownerAt, vertex);
        slice_ = BuildBy(ownerAt, model_, vertex, slice_);
    }
}

void SkinPreparation::Finish() { model_.jointWeights.resize(slice_); }

void RebuildJointWeights(Model& model, SkinVertex& vertex) {
    BuildJointWeights(model, vertex, vertex.firstJointWeight);
}

void RecomputeInfluenceWeights(Model& model) {
    if (!model.hasSplines) return;
    for (SkinVertex& vertex : model.skinVertices) {
        ComputeInfluenceWeights(model, vertex);
        FinishInfluences(model, vertex);
        RebuildJointWeights(model, vertex);
    }
}

}  // namespace Tavora
