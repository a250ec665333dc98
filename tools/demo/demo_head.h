// The built-in demo head: a complete, deterministic head model built from
// code, with its triangles. Everything the demo's expression library and
// sequence refer to by name is declared here.
#pragma once

#include <string>
#include <vector>

#include "common/mesh.h"
#include "common/vec.h"
#include "authoring/model_desc.h"

namespace Tavora::Tool {

// Joint names of the demo head (tags: neck root 4, head 3).
inline constexpr const char* kNeckJoint = "Neck";
inline constexpr const char* kHeadJoint = "Head";
inline constexpr const char* kJawJoint = "Jaw";
inline constexpr const char* kLeftEyeJoint = "Eye_L";
inline constexpr const char* kRightEyeJoint = "Eye_R";

struct DemoHead {
    Authoring::ModelDesc model;  // packed, with falloff curves
    Topology topology;
    V3 leftEyeCentre, rightEyeCentre;
    float eyeRadius = 0;
    // Vertices of each eye's ball and of its lids: [0] left, [1] right.
    std::vector<std::uint32_t> eyeball[2], lids[2];
};

// Builds the demo head. The result is the same on every call and machine.
DemoHead BuildDemoHead();

}  // namespace Tavora::Tool
