// Writes a rig (rig.h) as a glTF 2.0 binary.
#pragma once

#include <cstdint>
#include <string>

#include "gltf/rig.h"

namespace Tavora::Tool {

// Returns the file's size in bytes; throws a ToolError naming path.
std::uintmax_t WriteRigFile(const Rig& rig, const std::string& path, const RigOptions& options);

}  // namespace Tavora::Tool
