/*
 * Runs the pending jobs through RunProcess on a small set of threads. The threads draw positions
 * from one atomic counter, and RunHere joins them all before it returns, so what they hold by
 * reference outlives them.
 */
#include <atomic>
#include <mutex>
#include <thread>

#include "batch/batch_run.h"

namespace Tavora::Tool {

void RunHere(const std::vector<BatchJob>& jobs, const std::vector<std::size_t>& pending, const std::string& program,
             int workers, const std::function<void(std::size_t, const ProcessOutcome&, const std::string&)>& onDone) {
    std::atomic<std::size_t> next{0};
    std::mutex done;
    const auto work = [&] {
        // Each position goes to one thread; with 3 pending jobs, a thread that draws 3 stops.
        for (std::size_t i; (i = next++) < pending.size();) {
            const BatchJob& job = jobs[pending[i]];
            std::vector<std::string> argv{program};
            argv.insert(argv.end(), job.args.begin(), job.args.end());
            ProcessOutcome outcome;
            try {
                outcome = RunProcess(argv);
            } catch (const std::exception& e) {
                // An exception that left the thread would end the whole program, so it becomes
                // this job's output.
                outcome.output = std::string("tavora: ") + e.what();
            }
            // Calls to onDone come one at a time, in order of completion.
            std::lock_guard lock(done);
            onDone(pending[i], outcome, "");
        }
    };
    // With 3 pending, 8 workers give 3 threads and 0 workers give 1.
    const std::size_t count = std::min<std::size_t>(pending.size(), static_cast<std::size_t>(std::max(1, workers)));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < count; ++t) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
}

}  // namespace Tavora::Tool
