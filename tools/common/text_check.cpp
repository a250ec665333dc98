#include "common/text_check.h"

#include <cstdint>
#include <cstdio>

#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

// The length of the well-formed sequence at text[i] and its code point, or
// 0 when the bytes there are not one (overlong forms, surrogates and code
// points past U+10FFFF included).
int Decode(const std::string& text, std::size_t i, std::uint32_t& code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int length;
    std::uint32_t lowest;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u, lowest = 0x10000;
    } else {
        return 0;
    }
    if (i + static_cast<std::size_t>(length) > text.size()) return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char c = byte(i + static_cast<std::size_t>(k));
        if ((c & 0xC0u) != 0x80u) return 0;
        code = code << 6 | (c & 0x3Fu);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool IsControl(std::uint32_t code) {
    if (code == '\t' || code == '\n' || code == '\r') return false;
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

bool ReordersText(std::uint32_t code) {
    return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

namespace {

// What Printable (json false) or PrintableJson writes in place of the
// character at a place (decoded bytes long, 0 for a byte that is not
// UTF-8): an escape, or "" to keep it as it is.
std::string EscapeFor(int decoded, std::uint32_t code, unsigned char byte, bool json) {
    char escape[16] = "";
    const bool misleading = (code >= 0x80 && code <= 0x9F) || ReordersText(code);
    if (decoded == 0) {
        if (!json) std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
    } else if (json) {
        if (code == 0x7F || misleading) std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(code));
    } else if (code < 0x20 || code == 0x7F) {  // tabs and line ends too: what is printed stays one line
        std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(code));
    } else if (misleading) {
        std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(code));
    }
    return escape;
}

std::string Escaped(const std::string& text, bool json) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t code = 0;
        const int decoded = Decode(text, i, code);
        const std::size_t length = decoded == 0 ? 1 : static_cast<std::size_t>(decoded);
        const std::string escape = EscapeFor(decoded, code, static_cast<unsigned char>(text[i]), json);
        if (escape.empty())
            out.append(text, i, length);
        else
            out += escape;
        i += length;
    }
    return out;
}

}  // namespace

std::string Printable(const std::string& text) { return Escaped(text, false); }

std::string PrintableJson(const std::string& json) { return Escaped(json, true); }

void CheckText(const std::string& text, const std::string& name) {
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t code = 0;
        const int length = Decode(text, i, code);
        if (length == 0) throw FileError(name, "not UTF-8 at byte offset " + std::to_string(i));
        if (IsControl(code)) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
            throw FileError(name, std::string("a control character (") + hex + ") at byte offset " + std::to_string(i));
        }
        i += static_cast<std::size_t>(length);
    }
}

std::size_t CharacterCount(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0u) != 0x80u;
    return count;
}

}  // namespace Tavora::Tool
