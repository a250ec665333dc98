// tavora batch: the jobs of a manifest run on every core, or on a Dask
// cluster, each as the tool's own single command in a process of its own.
// Jobs whose stamp says their inputs are unchanged are skipped; the
// outcome of every job goes into batch-report.json beside the manifest.
#pragma once

#include <string>
#include <vector>

#include "batch/job_process.h"
#include "batch/job_stamp.h"
#include "batch/manifest.h"

namespace Tavora::Tool {

struct BatchOptions {
    std::string manifest;
    int jobs = 0;           // processes at once; 0: one per usable core
    std::string scheduler;  // tcp://HOST:PORT of a Dask scheduler, or "" to run here
    int onlyLine = 0;       // run only the job on this line (a Slurm array task); no report
    std::string python = "/usr/bin/python3";  // the interpreter that imports distributed
    int retries = 3;        // Dask: times a task that failed on its worker is tried again
    bool sendFiles = false;  // Dask: the workers share no storage; inputs and outputs go through the cluster
};

enum class JobStatus { Pending, Ran, Skipped, Failed };

struct JobResult {
    JobStatus status = JobStatus::Pending;
    double start = 0, seconds = 0;  // since the batch began; how long the job took
    JobFigures figures;
    std::string error, worker;
};

// Runs the batch; throws a ToolError when any job failed (after the others ran).
void RunBatch(const BatchOptions& options);

// The jobs that still have to run (indices into jobs), run here on `workers`
// processes at once; onDone is called, one call at a time, as each ends.
void RunHere(const std::vector<BatchJob>& jobs, const std::vector<std::size_t>& pending, const std::string& program,
             int workers, const std::function<void(std::size_t, const ProcessOutcome&, const std::string&)>& onDone);

// The same on a Dask cluster through the Python driver beside the tool
// (share/tavora/tavora_dask.py). Returns "" or, when the driver failed
// (no scheduler there, the cluster lost), its error line: the jobs it
// did not report have not run.
std::string RunOnDask(const Manifest& m, const std::vector<std::size_t>& pending, const std::string& program,
               const BatchOptions& options,
               const std::function<void(std::size_t, const ProcessOutcome&, const std::string&)>& onDone);

// What a finished single command said: its figures and, when it failed,
// its error line (or how it ended).
JobFigures FiguresOf(const std::string& output);
std::string FailureOf(const ProcessOutcome& outcome);

}  // namespace Tavora::Tool
