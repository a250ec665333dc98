/*
 * Compares two strings byte by byte with strcmp, whatever the locale.
 */
#include <cstring>

#include "platform/platform.h"

namespace Tavora::Platform {

int CompareExact(const char* a, const char* b) { return std::strcmp(a, b); }

}  // namespace Tavora::Platform
