// Preparation of a skin vertex's muscle influences: weights from the
// falloff curves, pruning for playback, grouping by the joint that carries
// each muscle, and the derived values the vertex loop reads. The loaders run
// these steps in a fixed order; each works on the vertex's slices of the
// model's pools.
#pragma once

#include <cstdint>
#include <vector>

#include "model/model.h"

namespace Tavora {

// Interference decay of a vertex with n influences, ln(1/n) * 0.5 / (n - 1);
// 0 for fewer than two, where the vertex loop does not use it.
float InfluenceDecay(std::int32_t n);

// Index of the joint that carries the muscle, -1 when none does.
int OwnerJointIndex(const Model& model, std::int32_t muscleIndex);

// Recomputes every weight from the muscle's falloff at the vertex's distance
// to its point on the muscle at rest. Does nothing for a model without
// falloff curves.
void ComputeInfluenceWeights(Model& model, SkinVertex& vertex);

// Drops influences weaker than threshold (strength weight * param * weight)
// and, when maxInfluences (compared unsigned, -1 for none) is exceeded, all
// but the strongest, ties at the cut kept. A single influence on a muscle
// that a joint carries is kept at the threshold instead. Shrinks the
// vertex's count; true when at least one influence remains.
bool PruneInfluences(Model& model, SkinVertex& vertex, float threshold, std::int32_t maxInfluences,
                     std::vector<float>& scratch);

// Orders the slice by owning joint: influences of muscles no joint carries
// first, then by joint index. Equal owners keep their order, so sorting a
// sorted slice changes nothing.
void SortInfluences(Model& model, SkinVertex& vertex);

// weightSum, strengths and inverse strengths from the current weights.
void FinishInfluences(Model& model, SkinVertex& vertex);

// Number of runs of equal owning joint, counted once and cached.
std::int32_t CountJointGroups(const Model& model, SkinVertex& vertex);

// Writes one joint weight per group starting at slice (which becomes the
// vertex's slice) and normalises them; returns the position after the last.
std::uint32_t BuildJointWeights(Model& model, SkinVertex& vertex, std::uint32_t slice);
// The same into the vertex's own slice.
void RebuildJointWeights(Model& model, SkinVertex& vertex);

// The loaders' last step for every skin vertex, in order: SortInfluences,
// FinishInfluences and CountJointGroups, then BuildJointWeights into
// consecutive slices of the joint-weight pool; vertex by vertex, so that a
// loader finishes each vertex while its influences are at hand. Add every
// skin vertex in order, once its slice of influences is final, then Finish.
// Each muscle's owner is looked up once.
class SkinPreparation {
public:
    // Sizes the joint-weight pool for `influences`, at least all the
    // influences of the vertices to come.
    SkinPreparation(Model& model, std::size_t influences);
    void Add(SkinVertex& vertex);
    // Cuts the joint-weight pool to the vertices' slices.
    void Finish();

private:
    Model& model_;
    std::vector<std::int32_t> owners_;  // per muscle
    std::uint32_t slice_ = 0;
};

// Weights, strengths and joint weights again for every skin vertex after the
// host changed muscles; nothing for a model without falloff curves.
void RecomputeInfluenceWeights(Model& model);

}  // namespace Tavora
