// The built-in demo head: a complete, deterministic head model built from
// code, with its triangles. Everything the demo's expression library and
// sequence refer to by name is declared here.
#pragma once

#include <string>
#include <vector>

#include "mesh.h"
#include "modelkit.h"
#include "vec.h"

namespace Tavora::Tool {

// Joint names of the demo head (tags: neck root 4, head 3).
inline constexpr const char* kNeckJoint = "Neck";
inline constexpr const char* kHeadJoint = "Head";
inline constexpr const char* kJawJoint = "Jaw";
inline constexpr const char* kLeftEyeJoint = "Eye_L";
inline constexpr const char* kRightEyeJoint = "Eye_R";

struct DemoHead {
    ModelKit::ModelDesc model;  // packed, with falloff curves
    Topology topology;
    V3 leftEyeCentre, rightEyeCentre;
};

// Builds the demo head. The result is the same on every call and machine.
DemoHead BuildDemoHead();

}  // namespace Tavora::Tool
