// What lets a rerun skip a job: a stamp in the job's output folder, written
// once the job succeeded, holding the hash of everything the job's result
// depends on (the program's identity, the command's arguments, the
// contents of its input files) and the size of every file it wrote. A job is up to date
// when its stamp has the same hash and its files are all there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/manifest.h"

namespace Tavora::Tool {

// What a job's run reported (read from the command's output); negative
// when it did not say.
struct JobFigures {
    double audioSeconds = -1;
    long long frames = -1;
};

inline constexpr const char* kStampName = ".tavora-batch-stamp.json";

// What a stamp holds.
struct JobStamp {
    std::string hash;
    std::vector<std::pair<std::string, std::uint64_t>> files;  // OutputFileName names, with their sizes
    JobFigures figures;
};

// Whether a job's output folder may hold a file of this name, relative to
// it: not empty, absolute or holding a NUL, no empty, "." or ".." part,
// not the stamp and no temporary (".partial").
bool OutputFileName(const std::string& name);

// The text of a stamp; nothing when it is not one (not JSON, no hash
// string, no files, a file not named by OutputFileName or whose size is no
// count of bytes).
std::optional<JobStamp> ParseJobStamp(const std::string& text);

// The SHA-256 of a file's bytes, in hex. Throws a ToolError naming path.
std::string HashFile(const std::string& path);

// The hash of a job's arguments and input files under a program whose
// identity is programHash (ProgramIdentity). Throws a ToolError naming an
// input that cannot be read.
std::string JobHash(const BatchJob& job, const std::string& programHash);

// Whether the job's stamp holds hash and every file it lists is there with
// its size; figures then holds what the run reported. A missing or bad
// stamp is not up to date.
bool UpToDate(const BatchJob& job, const std::string& hash, JobFigures& figures);

// Removed before a job runs, so that a failed run leaves no stamp.
void RemoveStamp(const BatchJob& job);

// Written through the atomic writer after the job succeeded: the hash, the
// figures and the files now in the output folder.
void WriteStamp(const BatchJob& job, const std::string& hash, const JobFigures& figures);

}  // namespace Tavora::Tool
