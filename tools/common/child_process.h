// Work that may crash, run away with memory or never end (a library
// parsing a file from a stranger), done in a child process of its own:
// its death is an outcome for the caller instead of the tool's end.
//
// The child is forked, so the work is any function of the tool, with the
// tool's state as it was at the call. It runs in a process group of its own
// (so a program it starts dies with it), without a core file, with its
// standard streams on /dev/null, under a limit on its address space (left
// out in a sanitizer build, whose shadow memory reserves terabytes) and on
// its processor time, and is killed when the wall-clock limit passes. What
// it hands back are bytes; the caller must check them as it would a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tavora::Tool {

struct ChildLimits {
    std::uint64_t memoryBytes = 0;  // address space; 0: no limit
    int seconds = 60;               // wall clock and processor time
    std::size_t maxAnswer = 0;      // bytes the child may hand back; 0: no limit
};

enum class ChildOutcome {
    Done,         // answer: what the work returned
    Failed,       // message: what the work threw (a ToolError or another exception)
    Crashed,      // a signal, or an exit without an answer
    OutOfMemory,  // an allocation failed (std::bad_alloc) or the system killed it
    TimedOut,     // the wall-clock or the processor-time limit passed
};

struct ChildResult {
    ChildOutcome outcome = ChildOutcome::Crashed;
    std::vector<unsigned char> answer;
    std::string message;
};

// Runs work in a child process under limits and waits for it. The work's
// exceptions are caught in the child: a std::bad_alloc is OutOfMemory, any
// other std::exception Failed with its what() (at most 1000 bytes of it).
// An answer longer than limits.maxAnswer is Failed. Throws a ToolError
// when no child can be started.
ChildResult RunInChild(const std::function<std::vector<unsigned char>()>& work, const ChildLimits& limits);

// The address-space limit to give a child that reads a file: half the
// machine's memory, at least 1 GiB and at most 8 GiB; 0 in a sanitizer
// build.
std::uint64_t ChildMemoryLimit();

// Whether this build runs under AddressSanitizer (or another sanitizer
// that reserves huge shadow memory).
bool SanitizerBuild();

}  // namespace Tavora::Tool
