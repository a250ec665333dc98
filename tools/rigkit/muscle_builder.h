// Builds a head's rig from a plain description: one carrier muscle per
// joint that carries skin (so the engine's joint blend reproduces the skin
// weights), the facial muscles with their influences weighted by distance
// from their lines, the lids, the joints, the static vertices and the
// vertex sets. The same builder rigs the demo head and imported heads; they
// differ in how a muscle's falloff is measured (see Falloff).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/vec.h"
#include "authoring/model_desc.h"

namespace Tavora::Tool::RigKit {

struct JointPlacement {
    std::string name;
    int parent = -1;  // parents come first
    V3 pivot;
    int tag = 0;      // 1 left eye, 2 right eye, 3 head, 4 neck root
    std::string skin;  // the name of the muscle that carries its skin; empty: "Skin_" + name
};

struct MusclePlacement {
    std::string name;
    V3 origin, insertion;
    int joint = 0;        // the joint that carries the muscle
    float reach = 1;      // falloff radius around the muscle's line
    int side = 0;         // +1 left half only (y above the midline), -1 right, 0 both
    int jawSide = 0;      // +1 vertices that follow the jaw, -1 the others, 0 both
    int lidSide = 0;      // nonzero: moves that side's upper lid by the lid parameters
    int lidAxis = 0;      // lid muscles: which of the two lid parameters
};

enum class Falloff {
    // Distances straight from the muscle's line; the falloff curves go into
    // the image and the engine weighs every influence at load. Carriers are
    // long vertical lines whose weight is set by where an influence sits.
    Straight,
    // The same curve, but only over skin that the surface joins to the
    // insertion without a long detour (so the lower lip does not drag the
    // upper one on a mesh whose lips touch); the weights are written into
    // the image as measured here.
    Surface,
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
    int jaw = -1;       // the jaw joint: its muscles keep off vertices with no jaw share
    Falloff falloff = Falloff::Surface;
    std::size_t faceInfluences = 3;  // the most facial muscles per vertex
    std::vector<Authoring::VertexSetDesc> sets;   // vertex sets put first (neck zones, parts)
};

// The image's vertex sets: `sets`, then "Shoulders" (the static vertices),
// "Eye_L" and "Eye_R" (what the eye joints alone carry) and "Jaw".
Authoring::ModelDesc BuildRig(const RigInput& in);

}  // namespace Tavora::Tool::RigKit
