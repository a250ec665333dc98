#include "common/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "common/descriptor_io.h"
#include "common/tool_error.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVORA_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define TAVORA_SHADOW_MEMORY 1
#endif
#endif

namespace Tavora::Tool {

namespace {

using Clock = std::chrono::steady_clock;

// The child's first answer byte: what follows is the work's bytes or its
// error message.
constexpr unsigned char kAnswer = 'A', kError = 'E';
// The child's exit status after a failed allocation.
constexpr int kOutOfMemoryExit = 86;
constexpr std::size_t kMaxMessage = 1000;


[[noreturn]] void Child(int out, const std::function<std::vector<unsigned char>()>& work, const ChildLimits& limits) {
    setpgid(0, 0);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    const auto cpu = static_cast<rlim_t>(std::max(1, limits.seconds));
    const rlimit time{cpu, cpu + 1};
    setrlimit(RLIMIT_CPU, &time);
    if (limits.memoryBytes != 0 && !SanitizerBuild()) {
        const rlimit memory{static_cast<rlim_t>(limits.memoryBytes), static_cast<rlim_t>(limits.memoryBytes)};
        setrlimit(RLIMIT_AS, &memory);
    }
    std::vector<unsigned char> bytes;
    try {
        bytes = work();
        bytes.insert(bytes.begin(), kAnswer);
    } catch (const std::bad_alloc&) {
        _exit(kOutOfMemoryExit);
    } catch (const std::exception& e) {
        const std::string what = std::string(e.what()).substr(0, kMaxMessage);
        bytes.assign(what.begin(), what.end());
        bytes.insert(bytes.begin(), kError);
    } catch (...) {
        _exit(1);
    }
    // _exit: neither the parent's atexit work nor its buffered output is
    // the child's to run or flush.
    _exit(WriteAll(out, bytes.data(), bytes.size()) ? 0 : 1);
}

// What is left of the time until deadline, rounded up to a whole
// millisecond so that a wait of that long does not end before it.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// A started child: its process and the reading end of its answer's pipe.
struct StartedChild {
    pid_t pid;
    int answer;
};

// Forks the child that runs work; the parent returns. Throws a ToolError
// when there is no pipe or no process.
StartedChild StartChild(const std::function<std::vector<unsigned char>()>& work, const ChildLimits& limits) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw ToolError(std::string("cannot make a pipe: ") + std::strerror(errno));
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(fds[0]);
        close(fds[1]);
        throw ToolError(std::string("cannot start a process: ") + std::strerror(error));
    }
    if (pid == 0) {
        close(fds[0]);
        Child(fds[1], work, limits);
    }
    setpgid(pid, pid);  // as the child does: whichever runs first
    close(fds[1]);
    // The parent never blocks on a read: only poll waits, and only until
    // the deadline.
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    return {pid, fds[0]};
}

// What came through the pipe, and why the reading stopped.
struct Answer {
    std::vector<unsigned char> bytes;
    bool late = false;     // the deadline passed first
    bool tooLong = false;  // more than maxAnswer bytes came
};

// Reads the child's answer until the pipe closes (the child ended), the
// deadline passes or the answer grows longer than maxAnswer (0: no limit).
Answer ReadAnswer(int fd, Clock::time_point deadline, std::size_t maxAnswer) {
    Answer a;
    unsigned char buffer[1 << 16];
    for (;;) {
        if (Clock::now() >= deadline) {
            a.late = true;
            return a;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, MillisecondsLeft(deadline));
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;  // the deadline is checked above
        if (ready < 0) return a;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return a;
        a.bytes.insert(a.bytes.end(), buffer, buffer + n);
        if (maxAnswer != 0 && a.bytes.size() > maxAnswer + 1) {
            a.tooLong = true;
            return a;
        }
    }
}

// Waits for the child to end by the deadline; kills its group after it.
// Returns the wait status and whether the deadline passed.
std::pair<int, bool> Reap(pid_t pid, Clock::time_point deadline) {
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return {status, false};
        if (done < 0 && errno != EINTR) return {0, false};
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Killed until reaped: a process the work was starting at that moment
    // (between its clone and its exec) can miss the first kill of the
    // group and keep the work waiting for it, so the group is killed again.
    for (;;) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(-pid, SIGKILL);  // what the work had started dies with it
    return {status, true};
}

// The outcome of a reaped child from its answer and its wait status.
ChildResult Outcome(const Answer& a, int status, bool killed, std::size_t maxAnswer) {
    ChildResult result;
    const std::vector<unsigned char>& bytes = a.bytes;
    if (a.tooLong) {
        result.outcome = ChildOutcome::Failed;
        result.message = "its answer is longer than " + std::to_string(maxAnswer) + " bytes";
    } else if (a.late || killed || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
        result.outcome = ChildOutcome::TimedOut;
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        result.outcome = ChildOutcome::OutOfMemory;  // what kills a process unasked
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kOutOfMemoryExit) {
        result.outcome = ChildOutcome::OutOfMemory;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.empty()) {
        result.outcome = ChildOutcome::Crashed;
    } else if (bytes[0] == kAnswer) {
        result.outcome = ChildOutcome::Done;
        result.answer.assign(bytes.begin() + 1, bytes.end());
    } else if (bytes[0] == kError) {
        result.outcome = ChildOutcome::Failed;
        result.message.assign(bytes.begin() + 1, bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), kMaxMessage + 1)));
    } else {
        result.outcome = ChildOutcome::Crashed;
    }
    return result;
}

}  // namespace

bool SanitizerBuild() {
#ifdef TAVORA_SHADOW_MEMORY
    return true;
#else
    return false;
#endif
}

std::uint64_t ChildMemoryLimit() {
    if (SanitizerBuild()) return 0;
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    const std::uint64_t machine =
        pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) : 2 * kGiB;
    return std::clamp(machine / 2, kGiB, 8 * kGiB);
}

ChildResult RunInChild(const std::function<std::vector<unsigned char>()>& work, const ChildLimits& limits) {
    const auto deadline = Clock::now() + std::chrono::seconds(std::max(1, limits.seconds));
    const StartedChild child = StartChild(work, limits);
    const Answer answer = ReadAnswer(child.answer, deadline, limits.maxAnswer);
    close(child.answer);
    const auto [status, killed] = Reap(child.pid, answer.late || answer.tooLong ? Clock::now() : deadline);
    return Outcome(answer, status, killed, limits.maxAnswer);
}

}  // namespace Tavora::Tool
