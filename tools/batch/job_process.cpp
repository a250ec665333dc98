/*
 * Starts child processes, gathers their output through a pipe and reports how they ended.
 * RunProcess and RunProcessLines differ only in what they do with the bytes: one keeps the tail of
 * the merged output, the other hands on whole lines of standard output. Both go through RunPiped,
 * which starts the child, reads until the pipe closes and only then waits for it. ErrorLine later
 * picks the error message out of the kept text.
 */
#include "batch/job_process.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

constexpr std::size_t kMaxOutput = 64 * 1024;

// Reads fd to its end, handing the bytes on.
void ReadAll(int fd, const std::function<void(const char*, std::size_t)>& onBytes) {
    char buffer[1 << 14];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        onBytes(buffer, static_cast<std::size_t>(n));
    }
}

// Runs argv with its standard output on a pipe read by onBytes.
ProcessOutcome RunPiped(const std::vector<std::string>& argv, int stderrFd, bool mergeStderr,
                        const std::function<void(const char*, std::size_t)>& onBytes) {
    int fds[2];
    // Close-on-exec keeps the pipe out of other children started at the same time. One that held
    // the write end would delay the end of this child's output.
    if (pipe2(fds, O_CLOEXEC) != 0) throw ToolError(std::string("cannot make a pipe: ") + std::strerror(errno));
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    try {
        pid = StartProcess(argv, fds[1], mergeStderr ? fds[1] : stderrFd);
    } catch (const ToolError&) {
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    // The parent's own write end has to be closed, or the read below would never see the end of
    // the pipe.
    close(fds[1]);
    // Reading comes before waiting: a child that fills the pipe blocks until someone reads, and
    // would never exit.
    ReadAll(fds[0], onBytes);
    close(fds[0]);
    ProcessOutcome outcome = WaitProcess(pid);
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

}  // namespace

pid_t StartProcess(const std::vector<std::string>& argv, int stdoutFd, int stderrFd) {
    if (argv.empty()) throw ToolError("no program to run");
    // Everything the child needs is made before the fork: between fork and
    // exec a child of a threaded process may only make system calls.
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which must stay unchanged until the fork.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) throw ToolError(std::string("cannot start a process: ") + std::strerror(errno));
    if (pid == 0) {
        // Linux sends this signal when the thread that forked ends, so that thread has to outlive
        // the child, as it does in RunPiped.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no signal will come. A changed parent id
        // reveals that.
        if (getppid() != parent) _exit(127);
        const int null = open("/dev/null", O_RDONLY);
        if (null < 0 || dup2(null, 0) < 0 || dup2(stdoutFd, 1) < 0 || dup2(stderrFd, 2) < 0) _exit(127);
        execv(args[0], args.data());
        // Reached only when execv failed. FailureOf reads 127 as a program that could not be
        // started, and _exit avoids flushing buffers copied from the parent.
        _exit(127);
    }
    return pid;
}

ProcessOutcome WaitProcess(pid_t pid) {
    int status = 0;
    // A signal handler can interrupt the wait, which is then simply repeated.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return {};
    ProcessOutcome outcome;
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    return outcome;
}

ProcessOutcome RunProcess(const std::vector<std::string>& argv) {
    std::string output;
    ProcessOutcome outcome = RunPiped(argv, -1, true, [&output](const char* data, std::size_t size) {
        output.append(data, size);
        // Trims to the last 64 KiB only after 128 KiB have gathered, so that bytes are not moved
        // on every read. The end is what matters, since ErrorLine wants the last error.
        if (output.size() > 2 * kMaxOutput) output.erase(0, output.size() - kMaxOutput);
    });
    if (output.size() > kMaxOutput) output.erase(0, output.size() - kMaxOutput);
    outcome.output = std::move(output);
    return outcome;
}

ProcessOutcome RunProcessLines(const std::vector<std::string>& argv, int stderrFd, std::size_t maxLine,
                               const std::function<void(const std::string&)>& onLine) {
    std::string pending;
    bool dropping = false;
    ProcessOutcome outcome = RunPiped(argv, stderrFd, false, [&](const char* data, std::size_t size) {
        pending.append(data, size);
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            // While dropping, this text is the tail of a line whose beginning was thrown away, so
            // it is discarded up to its newline and normal reading resumes.
            if (!dropping) onLine(pending.substr(0, end));
            dropping = false;
            pending.erase(0, end + 1);
        }
        // Only the unfinished rest is measured, after the complete lines have been taken out,
        // which bounds what is held between reads.
        if (pending.size() > maxLine) {
            pending.clear();
            dropping = true;
        }
    });
    // The last line may end without a newline.
    if (!pending.empty() && !dropping) onLine(pending);
    return outcome;
}

std::string ErrorLine(const std::string& output) {
    std::string found;
    for (std::size_t start = 0; start < output.size();) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        // A later match overwrites an earlier one, so the last error line wins. For "tavora: bad
        // input" the prefix takes 8 bytes and the remaining 9 are returned.
        if (output.compare(start, 8, "tavora: ") == 0) found = output.substr(start + 8, end - start - 8);
        start = end + 1;
    }
    return found;
}

int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts only the cores this process may use, which can be fewer than the
    // machine has.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    // hardware_concurrency may return 0 when the number is unknown, hence the minimum of 1.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace Tavora::Tool
