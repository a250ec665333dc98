#include "common/external_program.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace Tavora::Tool {

RunResult RunProgram(const std::vector<std::string>& argv) {
    if (argv.empty()) return RunResult::Failed;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (spawned == ENOENT) return RunResult::NotFound;
    if (spawned != 0) return RunResult::Failed;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return RunResult::Failed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? RunResult::Ok : RunResult::Failed;
}

}  // namespace Tavora::Tool
