// tavora batch: a manifest of say and lipsync jobs, one JSON object a
// line, run on every core or on a Dask cluster.
#include <cstdio>
#include <memory>

#include "batch/batch_run.h"
#include "cli/commands.h"
#include "common/text_check.h"

namespace Tavora::Tool {

// Parsing only fills the options and stores the work in run; the batch starts when the caller
// invokes run. So run must outlive the parse, while the options live on through the shared pointer
// that the stored function holds.
void AddBatchCommand(CLI::App& app, Runner& run) {
    auto o = std::make_shared<BatchOptions>();
    CLI::App* cmd = app.add_subcommand("batch", "Run a manifest of say and lipsync jobs (JSON lines) on every core or on "
                                                "a Dask cluster; unchanged jobs are skipped, batch-report.json says how each went");
    cmd->add_option("JOBS", o->manifest, "The manifest: one job a line")->required();
    cmd->add_option("--jobs", o->jobs, "Jobs at once (default: one per core this process may use)")
        ->check(CLI::Range(1, 4096));
    // Kept in a variable because --send-files names it as a requirement: without --scheduler the
    // parser refuses that flag.
    CLI::Option* scheduler =
        cmd->add_option("--scheduler", o->scheduler, "Run on the Dask cluster of this scheduler (tcp://HOST:8786)");
    cmd->add_flag("--send-files", o->sendFiles,
                  "The workers share no storage with this machine: send the inputs and bring the outputs back "
                  "through the cluster")
        ->needs(scheduler);
    cmd->add_option("--python", o->python, "The Python interpreter that imports distributed (with --scheduler)")
        ->capture_default_str();
    // 0 is allowed and means that a failed task is not tried again.
    cmd->add_option("--retries", o->retries, "Times a Dask task that failed on its worker is tried again")
        ->capture_default_str()
        ->check(CLI::Range(0, 100));
    // Lines count from 1, so 0 is refused.
    cmd->add_option("--only-line", o->onlyLine, "Run only the job on this line (a Slurm array task); writes no report")
        ->check(CLI::Range(1, 1 << 30));
    cmd->callback([&run, o] {
        run = [o] {
            try {
                RunBatch(*o);
            } catch (const ManifestError& e) {
                // Every bad line; the last one ends the run as any error does.
                for (std::size_t i = 0; i + 1 < e.Lines().size(); ++i)
                    std::fprintf(stderr, "tavora: %s\n", Printable(e.Lines()[i]).c_str());
                // The earlier lines are already on stderr: with three bad lines, two are printed
                // above and the third travels in this exception. An empty list prints nothing and
                // falls back to the general message.
                throw ToolError(e.Lines().empty() ? "bad manifest" : e.Lines().back());
            }
        };
    });
}

}  // namespace Tavora::Tool
