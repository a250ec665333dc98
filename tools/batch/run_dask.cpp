/*
 * Runs a batch's pending jobs on a Dask cluster through a Python driver started as a child
 * process. RunOnDask writes the jobs to a task file, then takes the driver's standard output line
 * by line, matches each answer to its job and passes it to onDone as it arrives. The driver's
 * standard error goes to a log, whose last line explains a failure. Faults in the setup are
 * thrown, while a driver that ends badly is reported in the returned text.
 */
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>

#include <nlohmann/json.hpp>

#include "batch/batch_run.h"
#include "batch/dask_result.h"
#include "common/atomic_file.h"
#include "common/file_bytes.h"
#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The longest answer line taken from the driver: a job's outputs, frames
// included, in base64.
constexpr std::size_t kMaxAnswer = std::size_t{1} << 30;

// Installed beside the tool: bin/tavora and share/tavora/tavora_dask.py
// (the build tree has the same layout).
std::string DriverPath(const std::string& program) {
    // Two steps up from the program: /opt/t/bin/tavora leads to
    // /opt/t/share/tavora/tavora_dask.py.
    const fs::path driver = fs::path(program).parent_path().parent_path() / "share" / "tavora" / "tavora_dask.py";
    std::error_code error;
    if (!fs::is_regular_file(driver, error)) throw FileError(driver.string(), "the Dask driver is not installed");
    return driver.string();
}

void CheckScheduler(const std::string& address) {
    static const std::regex kAddress("(tcp|tls)://[A-Za-z0-9.\\-]+:[0-9]{1,5}|(tcp|tls)://\\[[0-9A-Fa-f:]+\\]:[0-9]{1,5}");
    if (!std::regex_match(address, kAddress))
        throw ToolError("--scheduler " + address + ": not an address like tcp://HOST:8786");
}

// With files sent, the paths are relative to the manifest's folder, which
// a worker makes its own copy of.
std::string WriteTasks(const std::vector<BatchJob>& jobs, const std::vector<std::size_t>& pending,
                       const std::string& program, const std::string& root, bool send, const fs::path& folder) {
    json tasks = json::array();
    for (const std::size_t i : pending) {
        const BatchJob& job = jobs[i];
        json argv = json::array({program});
        for (const std::string& a : send ? job.relativeArgs : job.args) argv.push_back(a);
        json task{{"line", job.line}, {"argv", argv}};
        if (send) {
            // Only sent jobs carry out and inputs, written relative to root just as relativeArgs
            // are, so all of a task's paths fit the same copy of the folder.
            task["out"] = fs::path(job.out).lexically_relative(root).string();
            task["inputs"] = json::array();
            for (const std::string& input : job.inputs)
                task["inputs"].push_back(fs::path(input).lexically_relative(root).string());
        }
        tasks.push_back(task);
    }
    const std::string text = json{{"root", root}, {"send_files", send}, {"tasks", tasks}}.dump() + "\n";
    const std::string path = (folder / "tasks.json").string();
    WriteFileBytes(path, text.data(), text.size());
    return path;
}

// The last line of text, trailing line ends ignored: "a\nb\n" gives "b". An unreadable log gives
// "", which only shortens the message.
std::string LastLine(const std::string& path) {
    std::vector<unsigned char> bytes;
    try {
        bytes = ReadFileBytes(path);
    } catch (const ToolError&) {
        return "";
    }
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
}

}  // namespace

// onDone is called only for jobs the driver answers for, so a pending job may be left without a
// call.
std::string RunOnDask(const Manifest& m, const std::vector<std::size_t>& pending, const std::string& program,
                      const BatchOptions& o,
                      const std::function<void(std::size_t, const ProcessOutcome&, const std::string&)>& onDone) {
    const std::vector<BatchJob>& jobs = m.jobs;
    CheckScheduler(o.scheduler);
    const std::string driver = DriverPath(program);
    // Comes after both checks, so a bad address or a missing driver is reported even when no job
    // is left to run.
    if (pending.empty()) return "";
    PrivateFolder folder({}, "tavora-batch");
    if (!folder.Ok()) throw ToolError("cannot make a temporary folder");
    const std::string tasks = WriteTasks(jobs, pending, program, m.folder, o.sendFiles, folder.Path());
    const std::string log = (folder / "driver.log").string();
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (logFd < 0) throw FileError(log, "cannot create");
    std::map<int, std::size_t> byLine;
    for (const std::size_t i : pending) byLine[jobs[i].line] = i;
    const std::vector<std::string> argv{o.python, driver, "--scheduler", o.scheduler, "--tasks", tasks,
                                        "--retries", std::to_string(o.retries)};
    ProcessOutcome driverEnd;
    try {
        driverEnd = RunProcessLines(argv, logFd, kMaxAnswer, [&](const std::string& line) {
            std::optional<DaskResult> result = ParseDaskResult(line);
            const auto found = result ? byLine.find(result->line) : byLine.end();
            // Output that is no answer, or that names a line not pending, is passed over.
            if (found == byLine.end()) return;
            ProcessOutcome& outcome = result->outcome;
            try {
                // Written before onDone, so the job's files are in place when it is told of the
                // end.
                WriteSentFiles(jobs[found->second].out, result->files);
            } catch (const ToolError& e) {
                // The job ran, but its outputs could not be stored, so it is reported as failed,
                // with the prefix that ErrorLine looks for.
                outcome.exitCode = 1;
                outcome.output = std::string("tavora: ") + e.what();
            }
            onDone(found->second, outcome, result->worker);
        });
    } catch (const ToolError&) {
        // logFd is a bare descriptor that no destructor closes, so this path closes it as well.
        close(logFd);
        throw;
    }
    close(logFd);
    if (driverEnd.exitCode == 0) return "";
    // 127 is the customary exit code for a command that could not be run.
    if (driverEnd.exitCode == 127) return "cannot run " + o.python + " (--python: the interpreter that imports distributed)";
    // A Python traceback ends with the exception itself, so the last line usually says the most.
    const std::string last = LastLine(log);
    return "the Dask driver failed" + (last.empty() ? std::string() : ": " + last);
}

}  // namespace Tavora::Tool
