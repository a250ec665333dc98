// The joint map file of `--joints`: {"head": "Head", "jaw": "Jaw", ...},
// the skeleton's joints that play the roles their names do not show.
#pragma once

#include <string>

#include "import/head_joints.h"

namespace Tavora::Tool::Import {

// Sets the roles the map's text (a file named name) gives to joints of h.
// Throws a ToolError naming the file for a document that is not an object,
// an unknown role, a value that is not a string, or a joint h lacks.
void ApplyJointMap(const std::string& text, const std::string& name, HeadJoints& h);

}  // namespace Tavora::Tool::Import
