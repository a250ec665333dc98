#include "support/error_capture.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace Tavora::Testing {

namespace {
std::vector<ReportedError>& Captured() {
    static std::vector<ReportedError> errors;
    return errors;
}

void Capture(const char* caption, const char* text) { Captured().push_back({caption, text}); }

// Outside an ErrorCapture, reports are still captured (and dropped) so that
// a test never blocks on a message box.
class QuietReports : public ::testing::Environment {
public:
    void SetUp() override { Platform::SetErrorHook(&Capture); }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new QuietReports);
}  // namespace

ErrorCapture::ErrorCapture() {
    Captured().clear();
    Platform::SetErrorHook(&Capture);
}

ErrorCapture::~ErrorCapture() { Captured().clear(); }

const std::vector<ReportedError>& ErrorCapture::errors() const { return Captured(); }

}  // namespace Tavora::Testing
