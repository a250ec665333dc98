// Telling the engine's files apart by their first word, and the header
// checks that give a precise message before the engine reads a file.
#pragma once

#include <string>
#include <vector>

namespace Tavora::Tool {

enum class FileKind { PackedModel, FixedModel, Tree, Sequence, Faces, Unknown };

FileKind DetectKind(const std::vector<unsigned char>& bytes);
const char* KindName(FileKind kind);

// Throw a ToolError naming path when the header is not one the engine reads.
void CheckTreeFile(const std::string& path, const std::vector<unsigned char>& bytes);
void CheckSequenceFile(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace Tavora::Tool
