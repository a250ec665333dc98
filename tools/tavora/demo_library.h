// The demo head's expression library: basic expressions on its muscles,
// joint expressions for the jaw, the head and the eyes, and visemes built
// from the basic expressions.
#pragma once

#include <string>
#include <vector>

#include "tavora/tree.h"

namespace Tavora::Tool {

// Names of the eye expressions: angle 1 (turn) and angle 2 (pitch) of each
// eye joint, as eye tracking needs them.
inline constexpr const char* kLeftEyeTurn = "EyeL_Turn";
inline constexpr const char* kLeftEyePitch = "EyeL_Pitch";
inline constexpr const char* kRightEyeTurn = "EyeR_Turn";
inline constexpr const char* kRightEyePitch = "EyeR_Pitch";

// The viseme expressions and the codes the sequence's segments use.
const std::vector<std::string>& DemoVisemes();

// Fills an empty tree with the library; the root is the shared expression
// "DemoHead" whose children are every expression. False when the tree
// refuses an item.
bool BuildDemoLibrary(IMMTree& tree);

}  // namespace Tavora::Tool
