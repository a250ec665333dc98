// What a batch did: batch-report.json beside the manifest (every job's
// status, times, figures and error) and the lines printed at its end.
#pragma once

#include <string>
#include <vector>

#include "batch/batch_run.h"

namespace Tavora::Tool {

struct BatchSummary {
    int ran = 0, skipped = 0, failed = 0;
    double seconds = 0, audioSeconds = 0;
    long long frames = 0;
};

BatchSummary Summarize(const std::vector<std::size_t>& chosen, const std::vector<JobResult>& results, double seconds);

// The report's path: batch-report.json in the manifest's folder.
std::string BatchReportPath(const Manifest& m);

// Written through the atomic writer. Throws a ToolError naming the path.
void WriteBatchReport(const Manifest& m, const std::vector<std::size_t>& chosen, const std::vector<JobResult>& results,
                      const BatchSummary& summary);

// One line on standard error for each failed job (its line, id and error)
// and the totals on standard output.
void PrintBatchSummary(const Manifest& m, const std::vector<std::size_t>& chosen, const std::vector<JobResult>& results,
                       const BatchSummary& summary);

}  // namespace Tavora::Tool
