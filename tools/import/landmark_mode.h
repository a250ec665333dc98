// The files of the landmark page for an imported head: the mesh as the file
// has it (landmarks.glb) and the points the import used, so that a user can
// check them, place them by clicking on the mesh and save landmarks.json
// for --landmarks.
#pragma once

#include <string>

#include "import/import_head.h"

namespace Tavora::Tool::Import {

// Writes them into folder; returns the lines for the user.
std::string WriteLandmarkMode(const ImportedHead& head, const ImportOptions& options, const std::string& folder);

}  // namespace Tavora::Tool::Import
