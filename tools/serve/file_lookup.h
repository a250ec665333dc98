// Which file of the served folder a request target names. The target is
// percent-decoded and split into names; "." and empty names are skipped, a
// ".." anywhere is refused, and the file's real path (links resolved) must
// lie inside the folder's real path. Folders are not listed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Tavora::Tool {

struct FileLookup {
    int status = 404;          // 200, 400 (bad target), 403 (outside the folder) or 404
    std::string relative;      // the decoded path below the folder, "a/b.js" ("" for the folder itself)
    std::filesystem::path file;  // with status 200: the file's real path
};

// The target's path (before any '?' or '#') decoded, or nothing when an
// escape is malformed or the result holds a NUL byte.
std::optional<std::string> DecodeTargetPath(std::string_view target);

// The target's name below the folder ("a/b.js"), or a status (400, 403)
// when the target is not a path inside it; no file is looked at.
FileLookup NameInFolder(std::string_view target);

// The regular file the target names in the folder whose real path is
// realRoot; a name that does not exist, or names a folder or anything but
// a regular file, gives 404, one whose real path leaves realRoot 403.
FileLookup LookUpFile(const std::filesystem::path& realRoot, std::string_view target);

// The Content-Type of a file by its name's extension.
const char* ContentTypeOf(std::string_view name);

}  // namespace Tavora::Tool
