/*
 * Compares two strings byte by byte after folding ASCII capitals to lower case.
 */
#include "platform/platform.h"

namespace Tavora::Platform {

namespace {
unsigned char FoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}
}  // namespace

int CompareNoCase(const char* a, const char* b) {
    const auto* pa = reinterpret_cast<const unsigned char*>(a);
    const auto* pb = reinterpret_cast<const unsigned char*>(b);
    for (;; ++pa, ++pb) {
        const int ca = FoldAscii(*pa);
        const int cb = FoldAscii(*pb);
        // A shorter string ends on its zero byte: "ab" against "ABC" gives 0 - 'c', negative.
        if (ca != cb || ca == 0) return ca - cb;
    }
}

}  // namespace Tavora::Platform
