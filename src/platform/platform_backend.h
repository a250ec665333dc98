// What each backend provides beneath the common platform code.
#pragma once

namespace Tavora::Platform {

// Shows the error the way the platform does it (message box or stderr line).
void ShowNativeError(const char* caption, const char* text);

}  // namespace Tavora::Platform
