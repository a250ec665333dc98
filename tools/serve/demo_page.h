// The page `tavora live --serve` shows without a folder: the demo head's
// rig, with a target for every viseme (it is recorded speaking a line that
// uses them all), written with its player page into a private temporary
// folder of the process.
#pragma once

#include <string>

#include "common/atomic_file.h"

namespace Tavora::Tool {

// Writes the rig and its page into folder. Throws a ToolError when it cannot.
void WriteDemoLivePage(const PrivateFolder& folder);

}  // namespace Tavora::Tool
