// One manifest line's object to a job: the keys each kind of job takes,
// their types, and the single command's arguments they become.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "batch/manifest.h"

namespace Tavora::Tool {

// The job an object describes, paths resolved against folder (a real
// path) and refused when they leave it. Throws a ToolError saying what is
// wrong (without the line: the caller adds it). line is not set.
BatchJob JobFromObject(const nlohmann::json& object, const std::string& folder);

// path (relative to folder, or absolute) as a real absolute path; throws a
// ToolError naming key when it lies outside folder once links are resolved.
std::string PathInside(const std::string& path, const std::string& folder, const std::string& key);

}  // namespace Tavora::Tool
