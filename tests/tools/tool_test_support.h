// Shared helpers of the tool's tests: a scratch folder per test and the
// tool run in-process with its output captured.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

// ffprobe's duration of one stream of a video ("v:0", "a:0"), in seconds;
// -1 without ffprobe or without that stream.
inline double StreamSeconds(const std::string& mp4, const char* stream) {
    const std::string command = "ffprobe -v error -select_streams " + std::string(stream) +
                                " -show_entries stream=duration -of csv=p=0 '" + mp4 + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr && line[0] >= '0' && line[0] <= '9';
    pclose(pipe);
    return read ? std::atof(line) : -1;
}

}  // namespace Tavora::Tool::Testing
