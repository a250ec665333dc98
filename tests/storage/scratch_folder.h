// A fresh folder under the system's temporary folder for one test, removed
// with everything in it afterwards. Paths use the platform's separator.
#pragma once

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.h"

namespace Tavora::Testing {

// Creation and removal report through error codes that nobody reads, so a folder that could not be
// made shows only when a test misses its files. A child forked by ChildProcess ends in _exit
// without running this destructor for its copy, so the parent alone removes the folder.
class ScratchFolder {
public:
    ScratchFolder() {
        static std::atomic<int> serial{0};
        std::error_code error;
        const auto base = std::filesystem::temp_directory_path(error);
        // The random number keeps test processes apart and the serial keeps folders within one
        // process apart, even when threads make them together.
        path_ = (base / ("tavora-test-" + std::to_string(std::random_device{}()) + "-" + std::to_string(serial++))).string();
        std::filesystem::remove_all(path_, error);
        std::filesystem::create_directories(path_, error);
    }
    ~ScratchFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + Platform::kPathSeparator + name; }

    void WriteFile(const std::string& name, const std::string& bytes) const {
        std::ofstream out(*this / name, std::ios::binary);
        out << bytes;
    }
    std::string ReadFile(const std::string& name) const {
        // A file that cannot be opened reads as an empty string, just like an empty file; Exists
        // tells the two apart.
        std::ifstream in(*this / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& name) const {
        std::error_code error;
        return std::filesystem::exists(*this / name, error);
    }

    // The names of the folder's entries, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        std::error_code error;
        // Lists one level only. If the folder cannot be opened, the iterator equals the end and
        // the result is empty.
        for (const auto& entry : std::filesystem::directory_iterator(path_, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

}  // namespace Tavora::Testing
