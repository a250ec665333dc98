// Parts of a test run in a forked child process: a second process working
// on the same files, or a user whom file permissions bind when the tests run
// as root (root may write any file, so a refused write cannot show there).
// The child's failed expectations are reported by the child's own copy of
// the test, and make the child exit with 1; the parent fails the test then.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#ifndef _WIN32

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace Tavora::Testing {

// The user and group the tests drop to as root: "nobody" on Debian.
inline constexpr unsigned kUnprivilegedId = 65534;
// The exit code of a child that could not become a user whom permissions
// bind.
inline constexpr int kCannotDrop = 77;

// True when this process cannot open a read-only file it made in folder for
// writing.
inline bool PermissionsBind(const std::string& folder) {
    const std::string probe = folder + "/.permission-probe";
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
    if (fd < 0) return false;
    close(fd);
    fd = open(probe.c_str(), O_WRONLY);
    const bool bind = fd < 0;
    if (fd >= 0) close(fd);
    unlink(probe.c_str());
    return bind;
}

inline int FailedParts() {
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int failed = 0;
    for (int i = 0; i < result->total_part_count(); ++i) failed += result->GetTestPartResult(i).failed() ? 1 : 0;
    return failed;
}

// A forked child running body; Wait returns its exit code: 0 when body
// added no failure, 1 when it did, kCannotDrop when prepare returned false.
class ChildProcess {
public:
    explicit ChildProcess(const std::function<void()>& body, const std::function<bool()>& prepare = [] { return true; }) {
        std::fflush(stdout);
        std::fflush(stderr);
        const int before = FailedParts();
        pid_ = fork();
        if (pid_ != 0) return;
        int code = kCannotDrop;
        if (prepare()) {
            body();
            code = FailedParts() > before ? 1 : 0;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        // No exit handlers: they belong to the parent (and a leak check
        // after a change of user could not inspect this process).
        _exit(code);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Wait(); }

    bool Started() const { return pid_ > 0; }
    int Wait() {
        if (pid_ > 0) {
            int status = 0;
            code_ = waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid_ = -1;
        }
        return code_;
    }

private:
    pid_t pid_ = -1;
    int code_ = -1;
};

// Runs body as a user whom permissions bind, with folder (made by the caller)
// belonging to that user. As root: in a child that hands folder to user and
// group 65534, drops to them without supplementary groups, and checks that
// permissions now bind. As anyone else: here, when permissions bind. Skips
// the test, saying why, only when neither is possible.
inline void RunWherePermissionsBind(const std::string& folder, const std::function<void()>& body) {
    if (geteuid() != 0) {
        if (!PermissionsBind(folder)) GTEST_SKIP() << "this user may write read-only files and is not root";
        body();
        return;
    }
    ASSERT_EQ(chown(folder.c_str(), kUnprivilegedId, kUnprivilegedId), 0) << "cannot hand " << folder << " over";
    ChildProcess child(body, [&folder] {
        return setgroups(0, nullptr) == 0 && setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0 &&
               setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0 && PermissionsBind(folder);
    });
    ASSERT_TRUE(child.Started());
    const int code = child.Wait();
    if (code == kCannotDrop) GTEST_SKIP() << "root here cannot become user " << kUnprivilegedId;
    EXPECT_EQ(code, 0) << "the part run as user " << kUnprivilegedId << " failed (its failures are above)";
}

}  // namespace Tavora::Testing

#else

namespace Tavora::Testing {

// The read-only attribute binds every user of Windows: body runs here.
inline void RunWherePermissionsBind(const std::string&, const std::function<void()>& body) { body(); }

}  // namespace Tavora::Testing

#endif  // _WIN32
