// Runs an external program with an argument vector: no shell ever sees
// the arguments, so paths from the user cannot turn into commands.
#pragma once

#include <string>
#include <vector>

namespace Tavora::Tool {

enum class RunResult { Ok, NotFound, Failed };

// argv[0] is looked up on PATH. Standard output and error are inherited.
RunResult RunProgram(const std::vector<std::string>& argv);

}  // namespace Tavora::Tool
