/*
 * Maps a request target to a file in two stages. NameInFolder works on the text alone: it decodes
 * the target, splits it and builds a clean relative name. LookUpFile then asks the file system
 * where that name really leads and compares the result with the root. The outcome travels as an
 * HTTP status in FileLookup, and the file path is set only with status 200.
 */
#include "serve/file_lookup.h"

#include <array>
#include <system_error>
#include <utility>

namespace Tavora::Tool {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Compares whole path components, not characters: with the root /srv/page, /srv/page/a.js is
// inside but /srv/page2/a.js is not. Both paths must already be canonical.
bool InsideRoot(const std::filesystem::path& root, const std::filesystem::path& path) {
    auto r = root.begin(), p = path.begin();
    for (; r != root.end(); ++r, ++p)
        if (p == path.end() || *r != *p) return false;
    return true;
}

}  // namespace

std::optional<std::string> DecodeTargetPath(std::string_view target) {
    // Cut before decoding, so an escaped "%3F" stays part of the name instead of starting a query.
    target = target.substr(0, target.find_first_of("?#"));
    std::string out;
    out.reserve(target.size());
    for (std::size_t i = 0; i < target.size(); ++i) {
        char c = target[i];
        if (c == '%') {
            // Both digits must exist: in "/a%4" the escape runs past the end, hi becomes -1 and
            // the target is refused.
            const int hi = i + 2 < target.size() ? HexValue(target[i + 1]) : -1;
            const int lo = hi >= 0 ? HexValue(target[i + 2]) : -1;
            if (lo < 0) return std::nullopt;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        if (c == '\0') return std::nullopt;
        out.push_back(c);
    }
    return out;
}

FileLookup NameInFolder(std::string_view target) {
    FileLookup result;
    const std::optional<std::string> path = DecodeTargetPath(target);
    if (!path || path->empty() || (*path)[0] != '/') {
        result.status = 400;
        return result;
    }
    // Splitting follows decoding, so "%2e%2e" and "%2F" count as ".." and "/". For example
    // "/a//./b.js" gives "a/b.js", and "/" gives an empty name with status 200.
    std::size_t start = 1;
    while (start <= path->size()) {
        std::size_t end = path->find('/', start);
        if (end == std::string::npos) end = path->size();
        const std::string_view name = std::string_view(*path).substr(start, end - start);
        if (name == "..") {
            result.status = 403;
            result.relative.clear();
            return result;
        }
        if (!name.empty() && name != ".") {
            if (!result.relative.empty()) result.relative += '/';
            result.relative += name;
        }
        start = end + 1;
    }
    result.status = 200;
    return result;
}

FileLookup LookUpFile(const std::filesystem::path& realRoot, std::string_view target) {
    FileLookup result = NameInFolder(target);
    if (result.status != 200) return result;
    result.status = 404;
    if (result.relative.empty()) return result;
    std::error_code error;
    // Canonical fails for a name that does not exist, which leaves the 404 set above.
    const std::filesystem::path real = std::filesystem::canonical(realRoot / result.relative, error);
    if (error) return result;
    if (!InsideRoot(realRoot, real)) {
        result.status = 403;
        return result;
    }
    if (!std::filesystem::is_regular_file(real, error)) return result;
    result.status = 200;
    result.file = real;
    return result;
}

const char* ContentTypeOf(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, const char*>, 10> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".json", "application/json"},
        {".glb", "model/gltf-binary"},
        {".wav", "audio/wav"},
        {".mp4", "video/mp4"},
        {".png", "image/png"},
        {".css", "text/css; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    // The match is case-sensitive: "A.PNG" falls through to the general type.
    for (const auto& [extension, type] : kTypes)
        if (name.size() >= extension.size() && name.substr(name.size() - extension.size()) == extension) return type;
    return "application/octet-stream";
}

}  // namespace Tavora::Tool
