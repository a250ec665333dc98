// The neck of an imported head between two rings found on its surface: a
// level one above the shoulders and a sloped one from under the chin to
// the back of the skull's base (a level ring that high would cut through
// the face). The engine's neck zones rebuild the skin between them every
// frame from lines that run from the lower ring to the upper one.
#pragma once

#include <cstdint>
#include <vector>

#include "import/landmarks.h"
#include "authoring/model_desc.h"
#include "rigkit/surface_graph.h"

namespace Tavora::Tool::Import {

struct NeckRings {
    // Per vertex: its height between the rings (0 lower, 1 upper), or -1
    // off the neck.
    std::vector<float> height;
    std::vector<std::uint32_t> lower, upper;  // the neck lines' ends, round the neck from the front
    std::vector<Authoring::VertexSetDesc> sets;  // Neck_Upper_i, Neck_Lower_i, Neck_Zone_i; empty when no neck is found
    // The rings' planes: the lower one level at lowerZ, the upper one
    // rising by `slope` per unit of x from `back`.
    float lowerZ = 0, slope = 0;
    V3 back;
    bool Above(V3 p) const { return p.z >= back.z + (p.x - back.x) * slope; }
};

// `skip`: vertices that are not skin (eyeballs). headPivot: the head
// joint's pivot, at the top of the neck.
// How the rings are found. Lengths are in head scales (HeadScale of the
// landmarks) unless a field says otherwise.
struct NeckRingRules {
    float throatBelowChin = 1.0f;  // head scales: the upper ring crosses the throat this far below the chin
    float smallestSpan = 1e-3f;    // head scales: the least span a height or slope is divided by
    float lowerRing = 0.15f;       // of the way from the neck's base up to the upper ring's lower end: where the lower ring lies
    float reach = 10.0f;           // head scales: no neck is wider; beyond are the shoulders or arms
    float seedHeight = 0.15f;      // ring heights: the neck is flooded from vertices below this
    float lineMinHeight = 0.3f;    // neck heights: a line shorter than this means there is no neck between the rings
    int lines = 10;                // neck lines round the neck, each with its zone
};

NeckRings FindNeckRings(const std::vector<V3>& positions, const RigKit::SurfaceGraph& graph, const Landmarks& l,
                        V3 headPivot, const std::vector<bool>& skip, const NeckRingRules& rules = {});

}  // namespace Tavora::Tool::Import
