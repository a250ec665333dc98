/*
 * Sends error reports to a replaceable hook, else to the native display.
 */
#include <atomic>

#include "platform/platform.h"
#include "platform/platform_backend.h"

namespace Tavora::Platform {

namespace {
std::atomic<ErrorHook> g_hook{nullptr};
}

ErrorHook SetErrorHook(ErrorHook hook) { return g_hook.exchange(hook); }

void ShowError(const char* caption, const char* text) {
    // Loaded once, so a concurrent SetErrorHook cannot null it before the call.
    if (ErrorHook hook = g_hook.load()) {
        hook(caption, text);
        return;
    }
    ShowNativeError(caption, text);
}

}  // namespace Tavora::Platform
