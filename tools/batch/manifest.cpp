#include "batch/manifest.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "batch/manifest_fields.h"
#include "common/file_bytes.h"
#include "common/json_document.h"
#include "common/text_check.h"

namespace Tavora::Tool {

namespace {

// Larger manifests are refused before they are parsed: a million jobs
// take a few hundred megabytes of JSON at most.
constexpr std::size_t kMaxManifestBytes = std::size_t{512} << 20;

std::string Place(const std::string& name, int line) { return name + ":" + std::to_string(line); }

// The line number an error message starts with (after "name:").
long LineOf(const std::string& message, const std::string& name) {
    return message.size() > name.size() ? std::strtol(message.c_str() + name.size() + 1, nullptr, 10) : 0;
}

bool BlankLine(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

// The output folder already taken that out is, lies in or holds; null when none.
const BatchJob* Collision(const std::map<std::string, const BatchJob*>& outs, const std::string& out) {
    for (std::filesystem::path p(out);; p = p.parent_path()) {
        const auto found = outs.find(p.string());
        if (found != outs.end()) return found->second;
        if (p == p.parent_path()) break;
    }
    const std::string below = out == "/" ? out : out + "/";
    const auto next = outs.lower_bound(below);
    return next != outs.end() && next->first.compare(0, below.size(), below) == 0 ? next->second : nullptr;
}

// Two jobs with the same id, or whose output folders are one or nested
// one in the other, are refused on the later line.
void CheckAcrossJobs(const Manifest& m, std::vector<std::string>& errors) {
    std::map<std::string, int> ids;
    std::map<std::string, const BatchJob*> outs;
    for (const BatchJob& job : m.jobs) {
        const auto [found, fresh] = ids.emplace(job.id, job.line);
        if (!fresh)
            errors.push_back(Place(m.path, job.line) + ": duplicate id \"" + Printable(job.id) + "\" (first on line " +
                             std::to_string(found->second) + ")");
        if (const BatchJob* other = Collision(outs, job.out))
            errors.push_back(Place(m.path, job.line) + ": out " + Printable(job.out) + " collides with the out of line " +
                             std::to_string(other->line) + " (" + Printable(other->out) + ")");
        else
            outs.emplace(job.out, &job);
    }
}

}  // namespace

ManifestError::ManifestError(std::vector<std::string> lines)
    : ToolError(lines.empty() ? std::string("bad manifest") : lines.front()), lines_(std::move(lines)) {}

Manifest ParseManifest(const std::string& text, const std::string& name, const std::string& folder) {
    Manifest m{name, folder, {}};
    std::vector<std::string> errors;
    int line = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string content = text.substr(start, end - start);
        start = end + 1;
        ++line;
        if (BlankLine(content)) continue;
        try {
            BatchJob job = JobFromObject(ParseJsonDocument(content, Place(name, line)), folder);
            job.line = line;
            m.jobs.push_back(std::move(job));
        } catch (const ToolError& e) {
            const std::string what = e.what();
            // The JSON reader names the place itself.
            errors.push_back(what.rfind(Place(name, line) + ":", 0) == 0 ? what : Place(name, line) + ": " + what);
        }
    }
    if (errors.empty() && m.jobs.empty()) errors.push_back(name + ": no jobs");
    CheckAcrossJobs(m, errors);
    // In the order of the lines, each line's own fault first.
    std::stable_sort(errors.begin(), errors.end(), [&name](const std::string& a, const std::string& b) {
        return LineOf(a, name) < LineOf(b, name);
    });
    if (!errors.empty()) throw ManifestError(std::move(errors));
    return m;
}

Manifest ReadManifest(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw FileError(path, std::filesystem::exists(path, error) ? "not a regular file" : "no such file");
    if (std::filesystem::file_size(path, error) > kMaxManifestBytes) throw FileError(path, "larger than 512 MiB");
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    const std::filesystem::path parent = std::filesystem::absolute(path, error).parent_path();
    const std::filesystem::path folder = std::filesystem::canonical(parent, error);
    if (error) throw FileError(path, "its folder cannot be resolved: " + error.message());
    return ParseManifest(std::string(bytes.begin(), bytes.end()), path, folder.string());
}

}  // namespace Tavora::Tool
