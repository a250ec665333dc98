#include "platform/platform_backend.h"
#include "platform/win32/win32_backend.h"

namespace Tavora::Platform {

// Task-modal so that the host's top-level windows are disabled while it is
// up, though the library knows none of them (no owner). OK button only, no
// icon. Blocks until the user closes it.
void ShowNativeError(const char* caption, const char* text) {
    MessageBoxA(nullptr, text, caption, MB_OK | MB_TASKMODAL);
}

}  // namespace Tavora::Platform
