// Work in a child process: what it returns or throws comes back, and its
// death, its appetite and its hang are outcomes, not the tool's end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "common/child_process.h"
#include "common/external_program.h"
#include "common/tool_error.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

using Bytes = std::vector<unsigned char>;

TEST(ChildProcess, EachEndOfTheWorkIsItsOutcome) {
    struct Case {
        const char* what;
        std::function<Bytes()> work;
        ChildOutcome outcome;
        Bytes answer;
        std::string message;
    } cases[] = {
        {"answer", [] { return Bytes{1, 2, 0, 255}; }, ChildOutcome::Done, {1, 2, 0, 255}, ""},
        {"empty answer", [] { return Bytes{}; }, ChildOutcome::Done, {}, ""},
        {"tool error", []() -> Bytes { throw ToolError("mesh.obj: no faces"); }, ChildOutcome::Failed, {},
         "mesh.obj: no faces"},
        {"segfault", []() -> Bytes { std::raise(SIGSEGV); return {}; }, ChildOutcome::Crashed, {}, ""},
        {"abort", []() -> Bytes { std::abort(); }, ChildOutcome::Crashed, {}, ""},
        {"exit without answer", []() -> Bytes { _exit(0); }, ChildOutcome::Crashed, {}, ""},
        {"bad_alloc", []() -> Bytes { throw std::bad_alloc(); }, ChildOutcome::OutOfMemory, {}, ""},
        {"answer too long", [] { return Bytes(5000, 7); }, ChildOutcome::Failed, {}, "its answer is longer than 4096 bytes"},
    };
    for (const Case& c : cases) {
        const ChildResult r = RunInChild(c.work, {0, 20, 4096});
        EXPECT_EQ(r.outcome, c.outcome) << c.what;
        EXPECT_EQ(r.answer, c.answer) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
    }
}

TEST(ChildProcess, AnAnswerLargerThanThePipeArrivesWhole) {
    Bytes big(3 << 20);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 31 + i / 977);
    const ChildResult r = RunInChild([&] { return big; }, {0, 20, 0});
    ASSERT_EQ(r.outcome, ChildOutcome::Done);
    EXPECT_EQ(r.answer, big);
}

TEST(ChildProcess, TheMemoryLimitTurnsAHugeAllocationIntoOutOfMemory) {
    if (SanitizerBuild()) GTEST_SKIP() << "no address-space limit under a sanitizer";
    const ChildResult r = RunInChild(
        [] {
            Bytes huge(std::size_t{4} << 30, 1);  // 4 GiB under a 512 MiB limit
            return Bytes{huge[12345]};
        },
        {std::uint64_t{512} << 20, 20, 0});
    EXPECT_EQ(r.outcome, ChildOutcome::OutOfMemory);
    EXPECT_GE(ChildMemoryLimit(), std::uint64_t{1} << 30);
    EXPECT_LE(ChildMemoryLimit(), std::uint64_t{8} << 30);
}

TEST(ChildProcess, AHangOrASpinEndsAtTheTimeLimitWithTheProgramsItStarted) {
    using Clock = std::chrono::steady_clock;
    Testing::ScratchFolder folder;
    struct Case {
        const char* what;
        std::function<Bytes()> work;
    } cases[] = {
        {"sleeps", []() -> Bytes { for (;;) std::this_thread::sleep_for(std::chrono::seconds(1)); }},
        {"spins", []() -> Bytes {
             volatile unsigned i = 0;
             for (;;) i = i + 1u;
         }},
        {"waits on a program", [&]() -> Bytes {
             RunProgram({"sh", "-c", "echo $$ > " + folder / "pid" + "; exec sleep 30"});
             return {};
         }},
    };
    for (const Case& c : cases) {
        const auto start = Clock::now();
        const ChildResult r = RunInChild(c.work, {0, 1, 0});
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_EQ(r.outcome, ChildOutcome::TimedOut) << c.what;
        // A second to the limit and the kill; the rest is slack for a busy
        // machine, far below the program's own 30 s. (A wait on the answer
        // that ended a moment before the deadline used to fall through to
        // a read that blocked until the child wrote: 30 s here, forever
        // for the sleeper. The child_process_early_poll test runs these
        // cases with waits that always end early.)
        EXPECT_LT(seconds, 5.0) << c.what;
    }
    // The program the work started died with the work's process group.
    std::ifstream file(folder / "pid");
    int pid = 0;
    ASSERT_TRUE(file >> pid);
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        const auto close = text.rfind(')');
        gone = !stat || (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z');
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "sleep " << pid << " outlived the work";
}

}  // namespace
}  // namespace Tavora::Tool
