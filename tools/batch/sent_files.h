// Outputs that come back through the cluster when the workers share no
// storage with this machine: named relative to the job's output folder,
// base64 in the driver's answer, checked and written here through the
// atomic writer.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Tavora::Tool {

struct SentFile {
    std::string name;  // relative to the output folder
    std::vector<unsigned char> bytes;
};

// The files of an answer's "files" object ({name: base64}). Throws a
// ToolError on a name that is absolute, climbs out (".."), is empty or
// holds a NUL, names the stamp or a temporary, and on bad base64.
std::vector<SentFile> DecodeSentFiles(const nlohmann::json& files);

// Writes them into out, making the folders they need; throws a ToolError
// naming a file, or a folder that leads outside out once links are resolved.
void WriteSentFiles(const std::string& out, const std::vector<SentFile>& files);

}  // namespace Tavora::Tool
