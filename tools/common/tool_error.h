// The one error type of the tool: a message for the user that names the
// file or argument at fault. main() prints it on one line and exits with 1.
#pragma once

#include <stdexcept>
#include <string>

namespace Tavora::Tool {

class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "<path>: <what>".
inline ToolError FileError(const std::string& path, const std::string& what) { return ToolError(path + ": " + what); }

}  // namespace Tavora::Tool
