// Captures the library's error reports instead of showing them, so no test
// ever waits on a message box.
#pragma once

#include <string>
#include <vector>

namespace Tavora::Testing {

struct ReportedError {
    std::string caption;
    std::string text;
    bool operator==(const ReportedError&) const = default;
};

// Collects every report made while it lives, in order.
class ErrorCapture {
public:
    ErrorCapture();
    ~ErrorCapture();
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    const std::vector<ReportedError>& errors() const;
};

}  // namespace Tavora::Testing
