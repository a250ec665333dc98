// What each backend provides beneath the common platform code.
#pragma once

#include <cstdint>
#include <cstdio>

namespace Tavora::Platform {

// Creates path for writing ("wb") only when nothing, not even a link, is
// there, with the permissions of like when like names an existing file.
// Null when it cannot; exists then tells whether something of that name
// was in the way.
std::FILE* CreateNewFile(const char* path, const char* like, bool& exists);

// A number that differs between processes and between calls, the seed of
// unique names.
std::uint64_t UniqueSeed();

// Shows the error the way the platform does it (message box or stderr line).
void ShowNativeError(const char* caption, const char* text);

}  // namespace Tavora::Platform
