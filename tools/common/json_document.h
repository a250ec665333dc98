// The one way the tool reads a JSON file of the user's (landmarks, a joint
// map, a viseme map): nesting is checked on the bytes before anything is
// parsed, since a document nested a few hundred thousand levels deep
// would exhaust the stack of every recursive walk over it (copies,
// comparisons, destruction), and syntax errors become one line naming the
// file.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Tavora::Tool {

// Deeper than this, a document is refused; the tool's own formats need 4.
inline constexpr int kMaxJsonNesting = 64;

// Throws a ToolError naming the file: "nested deeper than 64 levels (byte
// offset N)" or "not valid JSON: <where and what>".
nlohmann::json ParseJsonDocument(const std::string& text, const std::string& name);
nlohmann::json ReadJsonDocument(const std::string& path);

}  // namespace Tavora::Tool
