// Whole-file reads and writes for the tool, failing with a ToolError that
// names the file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Tavora::Tool {

// A folder or any other file that is not a regular one is refused by name.
std::vector<unsigned char> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
// Checked to the last byte: a failed write throws a ToolError naming path.
void WriteFileBytes(const std::string& path, const void* data, std::size_t size);

}  // namespace Tavora::Tool
