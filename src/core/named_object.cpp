/*
 * Fills fixed-size name fields from terminated or counted text, the counted overload doing the
 * cutting.
 */
#include "core/named_object.h"

#include <cstring>

namespace Tavora {

const char* CopyName(char (&field)[kNameField], const char* src) {
    if (src == nullptr) {
        field[0] = '\0';
        return nullptr;
    }
    const std::size_t length = std::strlen(src);
    CopyName(field, src, length);
    // Uses the uncut length: a 70-character name stores 63 but returns src + 71.
    return src + length + 1;
}

void CopyName(char (&field)[kNameField], const char* src, std::size_t length) {
    if (length > kMaxNameLength) length = kMaxNameLength;
    if (length > 0) std::memcpy(field, src, length);
    field[length] = '\0';
}

}  // namespace Tavora
