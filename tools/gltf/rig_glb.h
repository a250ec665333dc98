// Writes a rig (rig.h) as a glTF 2.0 binary.
#pragma once

#include <cstdint>
#include <string>

#include "gltf/rig.h"

namespace Tavora::Tool {

// What the file leaves out because it does not move.
struct RigFileRules {
    float weightTolerance = 1e-7f;       // a corrective target whose weight never passes this is left out
    float rotationTolerance = 1e-6f;     // sum of the quaternion components' differences from rest
    float translationTolerance = 1e-7f;  // metres from rest
};

struct RigFileSummary {
    std::uintmax_t bytes = 0;
    int primitives = 0, targets = 0;  // the morph targets of each primitive
};

// Throws a ToolError naming path.
// frames: the rig's performance.
RigFileSummary WriteRigFile(const Rig& rig, const RigFrameLog& frames, const std::string& path,
                            const RigOptions& options, const RigFileRules& rules = {});

}  // namespace Tavora::Tool
