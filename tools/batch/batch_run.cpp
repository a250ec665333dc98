/*
 * Runs a manifest's jobs as separate processes of this same executable and collects one result for
 * each. Selected picks the jobs, Prepare sorts out those that are up to date or cannot start, and
 * the rest go to RunHere or RunOnDask. Both report back through one callback, which lets Finish
 * record the outcome and write the stamp. The manifest's jobs, the hashes and the results share
 * one index throughout. Jobs still pending afterwards become failures before the summary, the
 * report and the final error are made.
 */
#include "batch/batch_run.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "batch/batch_report.h"
#include "batch/program_identity.h"
#include "common/folder_lock.h"
#include "common/progress.h"
#include "common/text_check.h"
#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

using Clock = std::chrono::steady_clock;

// The tool's own executable, which every job runs.
std::string ThisProgram() {
    // On Linux this link names the running executable itself, whatever name or search path it was
    // started with.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw ToolError("cannot find the tavora executable: " + error.message());
    return program.string();
}

std::vector<std::size_t> Selected(const Manifest& m, int onlyLine) {
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < m.jobs.size(); ++i)
        if (onlyLine == 0 || m.jobs[i].line == onlyLine) chosen.push_back(i);
    if (chosen.empty())
        throw FileError(m.path + ":" + std::to_string(onlyLine), "--only-line: no job on this line");
    return chosen;
}

// Hashes every chosen job; up-to-date ones are skipped, the others' stamps
// removed and output folders made. Returns the jobs to run.
std::vector<std::size_t> Prepare(const Manifest& m, const std::vector<std::size_t>& chosen, const std::string& programHash,
                                 std::vector<std::string>& hashes, std::vector<JobResult>& results) {
    std::vector<std::size_t> pending;
    for (const std::size_t i : chosen) {
        const BatchJob& job = m.jobs[i];
        try {
            // The hash is kept for Finish, which stamps the job with the value computed before it
            // ran.
            hashes[i] = JobHash(job, programHash);
            if (UpToDate(job, hashes[i], results[i].figures)) {
                results[i].status = JobStatus::Skipped;
                continue;
            }
            // The old stamp goes before the job runs. If the run is then cut short, no stamp is
            // left to make half-written output look up to date.
            RemoveStamp(job);
            std::error_code error;
            std::filesystem::create_directories(job.out, error);
            // What counts is whether the folder is there now, so the error from creating it is not
            // looked at and a folder that already existed is fine.
            if (!std::filesystem::is_directory(job.out, error)) throw FileError(job.out, "cannot make the folder");
            pending.push_back(i);
        } catch (const ToolError& e) {
            // A job that cannot be prepared fails alone: it is left out of pending and the loop
            // goes on with the next one.
            results[i].status = JobStatus::Failed;
            results[i].error = e.what();
        }
    }
    return pending;
}

// A job's end: its figures and stamp, or its error.
void Finish(const BatchJob& job, const std::string& hash, const ProcessOutcome& outcome, JobResult& result) {
    result.seconds = outcome.seconds;
    // Figures are read before the exit code is looked at, so a failed job can still show in the
    // report how far it got.
    result.figures = FiguresOf(outcome.output);
    if (outcome.exitCode != 0) {
        result.status = JobStatus::Failed;
        result.error = FailureOf(outcome);
        return;
    }
    try {
        WriteStamp(job, hash, result.figures);
        // Set only once the stamp is written: a command that succeeded but could not be stamped
        // counts as failed.
        result.status = JobStatus::Ran;
    } catch (const std::exception& e) {  // a ToolError, or a file name JSON cannot hold
        result.status = JobStatus::Failed;
        result.error = e.what();
    }
}

std::string TimeLeft(double elapsed, std::size_t done, std::size_t total) {
    if (done == 0) return "";
    // Assumes the remaining jobs take the average time so far: after 90 s with 3 of 5 done, 90 / 3
    // * 2 = 60 s, shown as 1:00. The caller must keep done at or below total, as the difference is
    // unsigned.
    const long left = std::lround(elapsed / static_cast<double>(done) * static_cast<double>(total - done));
    char text[40];
    std::snprintf(text, sizeof text, "  %ld:%02ld left   ", left / 60, left % 60);
    return text;
}

}  // namespace

void RunBatch(const BatchOptions& o) {
    const Manifest m = ReadManifest(o.manifest);
    // One whole run of a manifest at a time: two would each write the
    // stamps and the report. The tasks of a Slurm array run one line each,
    // side by side, and write no report.
    std::optional<FileLock> lock;
    if (o.onlyLine == 0) lock.emplace(o.manifest, "another tavora batch run is running this manifest");
    const std::vector<std::size_t> chosen = Selected(m, o.onlyLine);
    const std::string program = ThisProgram();
    const std::string programHash = ProgramIdentity(program);
    const auto begin = Clock::now();
    // Sized for every job in the manifest, not just the chosen ones, so that one index fits all
    // three vectors.
    std::vector<std::string> hashes(m.jobs.size());
    std::vector<JobResult> results(m.jobs.size());
    const std::vector<std::size_t> pending = Prepare(m, chosen, programHash, hashes, results);

    Progress progress("batch", static_cast<int>(pending.size()));
    std::size_t done = 0;
    // Changes results, done and the progress display without a lock, relying on the runners to
    // make one call at a time.
    const auto onDone = [&](std::size_t i, const ProcessOutcome& outcome, const std::string& worker) {
        if (results[i].status != JobStatus::Pending) return;  // a result comes once
        const double now = std::chrono::duration<double>(Clock::now() - begin).count();
        // The outcome holds only a duration, so the start is counted back from now: a 4.5 s job
        // reported at 12 s started at 7.5 s.
        results[i].start = now - outcome.seconds;
        results[i].worker = worker;
        Finish(m.jobs[i], hashes[i], outcome, results[i]);
        ++done;
        progress.Step(static_cast<int>(done), TimeLeft(now, done, pending.size()));
    };
    const int workers = o.jobs > 0 ? o.jobs : UsableCores();
    std::string clusterError;
    if (o.scheduler.empty())
        RunHere(m.jobs, pending, program, workers, onDone);
    else
        clusterError = RunOnDask(m, pending, program, o, onDone);
    progress.Finish();
    // A job without a result must not stay pending, or the summary would count it nowhere and the
    // batch could end as a success.
    for (const std::size_t i : pending)
        if (results[i].status == JobStatus::Pending) {
            results[i].status = JobStatus::Failed;
            results[i].error = "not run: " + (clusterError.empty() ? "the cluster returned no result" : clusterError);
        }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    const BatchSummary summary = Summarize(chosen, results, seconds);
    if (o.onlyLine == 0) WriteBatchReport(m, chosen, results, summary);
    PrintBatchSummary(m, chosen, results, summary);
    // Thrown last, so that the report and the summary are already out when the batch ends in an
    // error.
    if (summary.failed > 0)
        throw ToolError("batch: " + std::to_string(summary.failed) + " of " + std::to_string(chosen.size()) +
                        " jobs failed");
}

}  // namespace Tavora::Tool
