// Builds a head's rig from a plain description: one carrier muscle per
// joint that carries skin (so the engine's joint blend reproduces the skin
// weights), the facial muscles with their influences weighted by distance
// along the surface, the lids, the joints, the static vertices and the
// vertex sets. Influence weights are written into the image (12-byte
// influences), so the engine uses them as measured here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "modelkit.h"
#include "vec.h"

namespace Tavora::Tool::RigKit {

struct JointPlacement {
    std::string name;
    int parent = -1;  // parents come first
    V3 pivot;
    int tag = 0;
};

struct MusclePlacement {
    std::string name;
    V3 origin, insertion;
    int joint = 0;        // the joint that carries the muscle
    float reach = 1;      // falloff radius around the muscle's line
    float region = 1;     // geodesic radius around the insertion
    int side = 0;         // +1 left half only (y above the midline), -1 right, 0 both
    int jawSide = 0;      // +1 vertices that follow the jaw, -1 the others, 0 both
    int lidSide = 0;      // nonzero: moves that side's upper lid by the lid parameters
    int lidAxis = 0;      // lid muscles: which of the two lid parameters
};

struct RigInput {
    std::vector<V3> positions;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::vector<JointPlacement> joints;
    std::vector<std::vector<std::pair<int, float>>> jointWeights;  // per vertex: joint, weight
    std::vector<bool> isStatic;                  // per vertex: never moves
    std::vector<bool> face;                      // per vertex: facial muscles may move it
    std::vector<float> jawShare;                 // per vertex: 0 head, 1 jaw
    std::vector<int> lidOf;                      // per vertex: 0, or the side of its upper lid
    std::vector<std::array<float, 2>> lidParam;  // per vertex: lid parameters
    std::vector<MusclePlacement> muscles;
    float midline = 0;  // y of the face's middle
    std::vector<ModelKit::VertexSetDesc> sets;   // extra vertex sets (neck zones, parts)
};

// The smooth falloff of a facial muscle at distance d from its line.
float FaceFalloff(float d, float reach);

ModelKit::ModelDesc BuildRig(const RigInput& in);

}  // namespace Tavora::Tool::RigKit
