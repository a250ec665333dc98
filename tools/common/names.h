// Names compared the way the engine compares them when it looks a muscle,
// joint or vertex set up: only A-Z and a-z fold, every other byte is itself
// (unlike strcasecmp, whatever the locale).
#pragma once

namespace Tavora::Tool {

inline bool SameName(const char* a, const char* b) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (fold(*a) != fold(*b)) return false;
    return *a == *b;
}

}  // namespace Tavora::Tool
