// Telling the engine's files apart by their first word, and the checks that
// say what is wrong with a file, and where, before the engine loads it.
#pragma once

#include <string>
#include <vector>

#include "authoring/file_checks.h"

namespace Tavora::Tool {

enum class FileKind { PackedModel, FixedModel, Tree, Sequence, Faces, Unknown };

FileKind DetectKind(const std::vector<unsigned char>& bytes);
const char* KindName(FileKind kind);

// Throw a ToolError naming path, with the engine reader's reason and the
// byte offset it names, when the reader refuses the file.
void CheckModelImage(const std::string& path, const std::vector<unsigned char>& bytes);
void CheckTreeFile(const std::string& path, const std::vector<unsigned char>& bytes);
void CheckSequenceFile(const std::string& path, const std::vector<unsigned char>& bytes);

// The error for a file of the kind named (such as "tree file") that a
// reader refused.
[[noreturn]] void ThrowRefused(const std::string& path, const char* kind, const Authoring::ReadError& error);

}  // namespace Tavora::Tool
