/*
 * Writes the report to stderr and flushes it, so nothing stays buffered.
 */
#include <cstdio>

#include "platform/platform_backend.h"

namespace Tavora::Platform {

void ShowNativeError(const char* caption, const char* text) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
}

}  // namespace Tavora::Platform
