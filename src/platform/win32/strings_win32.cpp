#include "platform/platform.h"
#include "platform/win32/win32_backend.h"

namespace Tavora::Platform {

// Case-sensitive but locale-aware: lstrcmpA orders by the user's locale
// (so "a" < "B"), and equality is what callers rely on.
int CompareExact(const char* a, const char* b) { return lstrcmpA(a, b); }

}  // namespace Tavora::Platform
