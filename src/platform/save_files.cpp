// Files made beside the file they are to replace. Their names are short, so
// that a folder with room for the target's name has room for them, and are
// drawn afresh until the backend could create one exclusively.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "platform/files.h"
#include "platform/platform_backend.h"

namespace Tavora::Platform {

namespace {

// A dot and eleven characters of 5 bits each.
constexpr std::size_t kNameLength = 12;
// Names tried, while each one is taken, before the creation gives up.
constexpr int kAttempts = 100;

// Where the name in path starts: after the last separator, or after a
// drive ("C:") on Windows.
std::size_t NameStart(const char* path, std::size_t length) {
    std::size_t start = length;
    while (start > 0 && path[start - 1] != kPathSeparator && path[start - 1] != '/') --start;
#if defined(_WIN32)
    if (start == 0 && length >= 2 && path[1] == ':') start = 2;
#endif
    return start;
}

// SplitMix64's finaliser: every input bit reaches every output bit.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// length characters: a dot (when there is room for more than one), then
// digits and lower-case letters only, so that names differ on folders that
// ignore case too.
std::string RandomName(std::size_t length, std::uint64_t bits) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
    std::string name;
    if (length >= 2) {
        name += '.';
        --length;
    }
    for (; length > 0; --length, bits >>= 5) name += kDigits[bits & 31];
    return name;
}

}  // namespace

std::FILE* FileCreateBeside(const char* target, std::string& path) try {
    if (target == nullptr) return nullptr;
    const std::size_t length = std::strlen(target);
    const std::size_t folder = NameStart(target, length);
    if (folder == length || folder >= kMaxPath) return nullptr;
    const std::size_t room = std::min(kNameLength, kMaxPath - folder);
    static std::atomic<std::uint64_t> serial{0};
    const std::uint64_t seed = UniqueSeed();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string candidate(target, folder);
        candidate += RandomName(room, Mix(seed ^ Mix(serial.fetch_add(1))));
        bool exists = false;
        if (std::FILE* file = CreateNewFile(candidate.c_str(), target, exists)) {
            path.swap(candidate);
            return file;
        }
        if (!exists) return nullptr;
    }
    return nullptr;
} catch (const std::bad_alloc&) {
    return nullptr;
}

}  // namespace Tavora::Platform
