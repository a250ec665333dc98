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

// The joints the library's joint expressions turn.
struct LibraryJoints {
    std::string head, jaw, leftEye, rightEye;
};

// Fills an empty tree with the library; the root is the shared expression
// `root` whose children are every expression. False when the tree refuses
// an item. Any head whose muscles carry the demo head's names can use it.
bool BuildExpressionLibrary(IMMTree& tree, const std::string& root, const LibraryJoints& joints);

// The library on the demo head's joints, under the root "DemoHead".
bool BuildDemoLibrary(IMMTree& tree);

}  // namespace Tavora::Tool
