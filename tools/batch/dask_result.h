// One result line of the Dask driver (batch/dask/tavora_dask.py): a job's
// manifest line, how its command ended, the worker that ran it and, with
// --send-files, the files it wrote.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/job_process.h"
#include "batch/sent_files.h"

namespace Tavora::Tool {

struct DaskResult {
    int line = 0;  // the job's line in the manifest
    ProcessOutcome outcome;
    std::string worker;
    std::vector<SentFile> files;  // only when the command succeeded
};

// The line read like any input: nothing when it is not a result. Files
// that cannot be taken make the outcome a failure saying why.
std::optional<DaskResult> ParseDaskResult(const std::string& line);

}  // namespace Tavora::Tool
