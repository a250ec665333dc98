/*
 * Turns the per-job results of a batch into totals, a JSON report and the closing console lines.
 * The chosen indices select entries from the manifest's jobs and from the results, so both must
 * use the same numbering. Summarize has to run first, since the report and the printed lines both
 * take its totals. By then RunBatch has turned jobs left pending into failures, so the three
 * counts add up to the number of chosen jobs.
 */
#include "batch/batch_report.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "common/atomic_file.h"
#include "common/text_check.h"

namespace Tavora::Tool {

namespace {

// Pending leaves the switch and shares the final return, which also gives the function a value on
// every path.
const char* StatusName(JobStatus s) {
    switch (s) {
    case JobStatus::Ran: return "ran";
    case JobStatus::Skipped: return "skipped";
    case JobStatus::Failed: return "failed";
    case JobStatus::Pending: break;
    }
    return "pending";
}

// Rounds to milliseconds: 1.23456 becomes 1235 / 1000 = 1.235.
double Rounded(double seconds) { return std::round(seconds * 1000) / 1000; }

nlohmann::json JobEntry(const BatchJob& job, const JobResult& r) {
    nlohmann::json entry{{"id", job.id}, {"line", job.line}, {"kind", job.kind}, {"out", job.out},
                         {"status", StatusName(r.status)}};
    // A skipped job never started, so it gets no times. A job that failed while being prepared
    // still gets both keys, with the zeros its result began with.
    if (r.status != JobStatus::Skipped) {
        entry["start_seconds"] = Rounded(r.start);
        entry["seconds"] = Rounded(r.seconds);
    }
    // FiguresOf gives -1 for audio seconds it did not find, so a negative figure leaves its key
    // out, while a real zero is written.
    if (r.figures.audioSeconds >= 0) entry["audio_seconds"] = r.figures.audioSeconds;
    if (r.figures.frames >= 0) entry["frames"] = r.figures.frames;
    if (!r.worker.empty()) entry["worker"] = Printable(r.worker);
    if (r.status == JobStatus::Failed) entry["error"] = Printable(r.error);
    return entry;
}

}  // namespace

BatchSummary Summarize(const std::vector<std::size_t>& chosen, const std::vector<JobResult>& results, double seconds) {
    BatchSummary s;
    s.seconds = seconds;
    for (const std::size_t i : chosen) {
        const JobResult& r = results[i];
        // The comparison adds 1 or 0, so each job raises at most one of the three counts.
        s.ran += r.status == JobStatus::Ran;
        s.skipped += r.status == JobStatus::Skipped;
        s.failed += r.status == JobStatus::Failed;
        // A failed job is counted, but its figures stay out of the totals. Skipped jobs do add
        // theirs, so the totals cover all the output that is up to date.
        if (r.status == JobStatus::Failed) continue;
        // Testing for more than zero keeps a -1 from being subtracted from the sum.
        if (r.figures.audioSeconds > 0) s.audioSeconds += r.figures.audioSeconds;
        if (r.figures.frames > 0) s.frames += r.figures.frames;
    }
    return s;
}

std::string BatchReportPath(const Manifest& m) { return (std::filesystem::path(m.folder) / "batch-report.json").string(); }

void WriteBatchReport(const Manifest& m, const std::vector<std::size_t>& chosen, const std::vector<JobResult>& results,
                      const BatchSummary& s) {
    nlohmann::json jobs = nlohmann::json::array();
    // Entries follow the order of chosen, not the order in which the jobs ended.
    for (const std::size_t i : chosen) jobs.push_back(JobEntry(m.jobs[i], results[i]));
    // The JSON library reads a braced list of pairs that each begin with a string as an object, so
    // the nesting of the braces decides the report's shape.
    const nlohmann::json report{
        {"manifest", Printable(m.path)},
        {"jobs", jobs},
        {"totals",
         {{"ran", s.ran}, {"skipped", s.skipped}, {"failed", s.failed}, {"seconds", Rounded(s.seconds)},
          {"audio_seconds", Rounded(s.audioSeconds)}, {"frames", s.frames}}}};
    const std::string text = report.dump(1) + "\n";
    WriteFileBytes(BatchReportPath(m), text.data(), text.size());
}

void PrintBatchSummary(const Manifest& m, const std::vector<std::size_t>& chosen, const std::vector<JobResult>& results,
                       const BatchSummary& s) {
    for (const std::size_t i : chosen) {
        if (results[i].status != JobStatus::Failed) continue;
        const BatchJob& job = m.jobs[i];
        std::fprintf(stderr, "tavora: %s:%d: job \"%s\" failed: %s\n", Printable(m.path).c_str(), job.line,
                     Printable(job.id).c_str(), Printable(results[i].error).c_str());
    }
    std::printf("batch: %zu jobs: %d ran, %d skipped, %d failed in %.2f s (%.1f s of audio, %lld frames)\n",
                chosen.size(), s.ran, s.skipped, s.failed, s.seconds, s.audioSeconds, s.frames);
}

}  // namespace Tavora::Tool
