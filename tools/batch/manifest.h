// The job list of `tavora batch`: one JSON object a line, each a job of a
// single command (say or lipsync) with that command's options. The whole
// list is checked before anything runs; every fault is one line naming the
// manifest's line.
#pragma once

#include <string>
#include <vector>

#include "common/tool_error.h"

namespace Tavora::Tool {

struct BatchJob {
    int line = 0;            // 1-based line of the manifest
    std::string id;          // as given (a string, or an integer written out)
    std::string kind;        // "say" or "lipsync"
    std::string out;         // the job's output folder, a real absolute path
    std::vector<std::string> args;    // the single command's arguments, after the program name
    // The same with the paths relative to the manifest's folder, for a
    // worker that has the files in a folder of its own.
    std::vector<std::string> relativeArgs;
    std::vector<std::string> inputs;  // real paths of the files the job reads
};

struct Manifest {
    std::string path;    // as given
    std::string folder;  // its folder, a real absolute path
    std::vector<BatchJob> jobs;
};

// Every fault found in a manifest, one message a line ("JOBS.jsonl:3: ...").
class ManifestError : public ToolError {
public:
    explicit ManifestError(std::vector<std::string> lines);
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// Reads the manifest at path. Throws a ToolError when it cannot be read, a
// ManifestError listing every bad line.
Manifest ReadManifest(const std::string& path);

// The same on text already read; folder is the real folder paths are
// resolved against and must stay inside.
Manifest ParseManifest(const std::string& text, const std::string& name, const std::string& folder);

}  // namespace Tavora::Tool
