#include "common/json_document.h"

#include <cstddef>

#include "common/file_bytes.h"
#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

// The offset of the first bracket past the limit, or npos. Brackets inside
// strings do not count; an unterminated string is left to the parser.
std::size_t TooDeepAt(const std::string& text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonNesting) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::string::npos;
}

// nlohmann's messages start with "[json.exception.parse_error.101] ".
std::string WithoutTag(const std::string& message) {
    const std::size_t end = message.rfind("] ", message.find(' '));
    return message.rfind("[json.exception.", 0) == 0 && end != std::string::npos ? message.substr(end + 2) : message;
}

}  // namespace

nlohmann::json ParseJsonDocument(const std::string& text, const std::string& name) {
    const std::size_t deep = TooDeepAt(text);
    if (deep != std::string::npos)
        throw FileError(name, "nested deeper than " + std::to_string(kMaxJsonNesting) + " levels (byte offset " +
                                  std::to_string(deep) + ")");
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {  // syntax errors, invalid UTF-8, numbers out of range
        throw FileError(name, "not valid JSON: " + WithoutTag(e.what()));
    }
}

nlohmann::json ReadJsonDocument(const std::string& path) {
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    return ParseJsonDocument(std::string(bytes.begin(), bytes.end()), path);
}

}  // namespace Tavora::Tool
