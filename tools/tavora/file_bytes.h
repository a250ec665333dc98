// Whole-file reads and writes for the tool, failing with a ToolError that
// names the file.
#pragma once

#include <string>
#include <vector>

namespace Tavora::Tool {

std::vector<unsigned char> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace Tavora::Tool
