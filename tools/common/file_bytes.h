// Whole-file reads and writes for the tool, failing with a ToolError that
// names the file. Writes go through the atomic writer (common/atomic_file.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/atomic_file.h"

namespace Tavora::Tool {

// A folder or any other file that is not a regular one is refused by name.
std::vector<unsigned char> ReadFileBytes(const std::string& path);
// At most maxBytes of the file's first bytes: for files that may be endless
// (a device, a pipe) or far larger than their use. A FIFO that nobody
// writes reads as empty, without waiting for a writer.
std::vector<unsigned char> ReadFileHead(const std::string& path, std::size_t maxBytes);

}  // namespace Tavora::Tool
