// The processes of a batch: each job is the tool's own single command in
// a process of its own, started from an argument vector (no shell), so a
// job that crashes ends only itself. A child dies with the thread that
// started it (PR_SET_PDEATHSIG), so a batch that is killed leaves no job
// behind holding its output folder.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace Tavora::Tool {

struct ProcessOutcome {
    int exitCode = -1;  // -1 when a signal ended it
    int signal = 0;
    std::string output;  // standard output and error together (the last 64 KiB)
    double seconds = 0;
};

// Starts argv[0] (a path, not looked up) with argv, standard input on
// /dev/null and standard output and error on the descriptors given.
// Throws a ToolError when no process can be started.
pid_t StartProcess(const std::vector<std::string>& argv, int stdoutFd, int stderrFd);

// Waits for pid; its outcome without output.
ProcessOutcome WaitProcess(pid_t pid);

// Runs argv to its end, its output collected.
ProcessOutcome RunProcess(const std::vector<std::string>& argv);

// Runs argv, handing each line of its standard output to onLine as it
// comes (a line longer than maxLine bytes is dropped); its standard error
// goes to stderrFd.
ProcessOutcome RunProcessLines(const std::vector<std::string>& argv, int stderrFd, std::size_t maxLine,
                               const std::function<void(const std::string&)>& onLine);

// The tool's error line in a single command's output ("tavora: ..."),
// without the prefix; "" when there is none.
std::string ErrorLine(const std::string& output);

// The processors this process may run on (its affinity mask).
int UsableCores();

}  // namespace Tavora::Tool
