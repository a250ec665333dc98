#include "model/skin_influences.h"

#include <algorithm>
#include <array>
#include <cmath>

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

void SortBy(const Owners& ownerOf, Model& model, SkinVertex& vertex);
std::int32_t CountBy(const Owners& ownerOf, const Model& model, SkinVertex& vertex);
std::uint32_t BuildBy(const Owners& ownerOf, Model& model, SkinVertex& vertex, std::uint32_t slice);
}  // namespace

void ComputeInfluenceWeights(Model& model, SkinVertex& vertex) {
    if (!model.hasSplines) return;
    MuscleInfluence* influences = Slice(model, vertex);
    for (std::int32_t k = 0; k < vertex.influenceCount; ++k) {
        MuscleInfluence& influence = influences[k];
        if (influence.param < kEpsilon) {
            influence.param = 0.0f;
            influence.weight = 0.0f;
            continue;
        }
        const MuscleImpl& muscle = model.muscles[static_cast<std::size_t>(influence.muscleIndex)];
        const Vec3 point =
            influence.param > 1.0f ? muscle.Insertion() : muscle.Origin() + muscle.Axis() * influence.param;
        const Vec3 offset = vertex.rest - point;
        const float distance = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
        const SplineCub& falloff = muscle.Falloff();
        const int keys = falloff.Count();
        // A NaN distance fails both tests and gets no weight.
        if (keys == 0 || distance < falloff.KeyX(0) || !(distance < falloff.KeyX(keys - 1))) {
            influence.weight = 0.0f;
            continue;
        }
        influence.weight = std::clamp(falloff.Evaluate(distance), 0.0f, 1.0f);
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
    for (std::int32_t k = 0; k < n; ++k)
        if (!(Strength(influences[k]) < threshold)) influences[kept++] = influences[k];
    vertex.influenceCount = n = kept;
    return n > 0;
}

void SortInfluences(Model& model, SkinVertex& vertex) { SortBy(Owners{model}, model, vertex); }

namespace {
void SortBy(const Owners& ownerOf, Model& model, SkinVertex& vertex) {
    const std::int32_t n = vertex.influenceCount;
    if (n < 2) return;  // the pool may be empty
    MuscleInfluence* first = Slice(model, vertex);
    MuscleInfluence* last = first + n;
    if (n > 16) {
        std::stable_sort(first, last, [&ownerOf](const MuscleInfluence& a, const MuscleInfluence& b) {
            return ownerOf(a.muscleIndex) < ownerOf(b.muscleIndex);
        });
        return;
    }
    // Slices are short: an insertion sort needs no buffer, and each owner
    // is looked up once and moved with its influence.
    int owner[16];
    for (std::int32_t k = 0; k < n; ++k) owner[k] = ownerOf(first[k].muscleIndex);
    for (std::int32_t i = 1; i < n; ++i)
        for (std::int32_t j = i; j > 0 && owner[j] < owner[j - 1]; --j) {
            std::swap(owner[j], owner[j - 1]);
            std::swap(first[j], first[j - 1]);
        }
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

std::int32_t CountJointGroups(const Model& model, SkinVertex& vertex) { return CountBy(Owners{model}, model, vertex); }

std::uint32_t BuildJointWeights(Model& model, SkinVertex& vertex, std::uint32_t slice) {
    return BuildBy(Owners{model}, model, vertex, slice);
}

namespace {
std::int32_t CountBy(const Owners& ownerOf, const Model& model, SkinVertex& vertex) {
    if (vertex.jointGroupCount >= 0) return vertex.jointGroupCount;
    const MuscleInfluence* influences = model.influences.data() + vertex.firstInfluence;
    std::int32_t groups = vertex.influenceCount == 0 ? 0 : 1;
    for (std::int32_t k = 1; k < vertex.influenceCount; ++k)
        if (ownerOf(influences[k].muscleIndex) != ownerOf(influences[k - 1].muscleIndex))
            ++groups;
    vertex.jointGroupCount = groups;
    return groups;
}

std::uint32_t BuildBy(const Owners& ownerOf, Model& model, SkinVertex& vertex, std::uint32_t slice) {
    if (vertex.jointGroupCount <= 0) return slice;
    vertex.firstJointWeight = slice;
    const MuscleInfluence* influences = Slice(model, vertex);
    JointWeight* weights = model.jointWeights.data() + slice;
    std::int32_t current = 0;
    weights[0] = {ownerOf(influences[0].muscleIndex), influences[0].weight};
    for (std::int32_t k = 1; k < vertex.influenceCount; ++k) {
        const int joint = ownerOf(influences[k].muscleIndex);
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

void PrepareSkinInfluences(Model& model) {
    std::vector<std::int32_t> table(model.muscles.size());
    for (std::size_t m = 0; m < table.size(); ++m) table[m] = OwnerJointIndex(model, static_cast<std::int32_t>(m));
    const Owners ownerOf{model, table.data()};
    std::size_t groups = 0;
    for (SkinVertex& vertex : model.skinVertices) {
        SortBy(ownerOf, model, vertex);
        FinishInfluences(model, vertex);
        groups += static_cast<std::size_t>(CountBy(ownerOf, model, vertex));
    }
    model.jointWeights.resize(groups);
    std::uint32_t slice = 0;
    for (SkinVertex& vertex : model.skinVertices) slice = BuildBy(ownerOf, model, vertex, slice);
}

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
