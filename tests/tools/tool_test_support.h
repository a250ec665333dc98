// Shared helpers of the tool's tests: a scratch folder per test and the
// tool run in-process with its output captured.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace Tavora::Tool::Testing {

// A fresh folder under the system's temporary folder, removed afterwards;
// the process id keeps concurrent runs of two builds apart.
class ScratchFolder {
public:
    ScratchFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("tavora-tool-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                 std::to_string(getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct ToolRun {
    int exitCode;
    std::string out, err;
};

inline ToolRun RunTavora(std::vector<std::string> args) {
    args.insert(args.begin(), "tavora");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int code = RunTool(static_cast<int>(argv.size()), argv.data());
    ToolRun run{code, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
    return run;
}

}  // namespace Tavora::Tool::Testing
