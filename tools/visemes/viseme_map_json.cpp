// The mapping file reader (nlohmann-json).
#include <nlohmann/json.hpp>

#include "common/file_bytes.h"
#include "common/json_document.h"
#include "common/tool_error.h"
#include "visemes/viseme_map.h"

namespace Tavora::Tool {

namespace {

using Json = nlohmann::json;

// Matches the whole key, case included. The error text in ParseVisemeMap spells the gesture names
// out by hand, so a change to kGestureKeys needs a change there too.
bool IsGestureKey(const std::string& key) {
    for (const char* g : kGestureKeys)
        if (key == g) return true;
    return false;
}

// The members of an object whose values must all be strings.
const Json& StringObject(const Json& root, const char* member, const std::string& name) {
    // at() throws the library's own exception when the member is absent, so callers test
    // contains() first.
    const Json& object = root.at(member);
    if (!object.is_object()) throw FileError(name, std::string("\"") + member + "\" must be an object");
    // Checks every value before the caller handles its first entry, so the later
    // get<std::string>() calls cannot meet another type. An empty object passes.
    for (const auto& [key, value] : object.items())
        if (!value.is_string())
            throw FileError(name, std::string("\"") + member + "\": the value of \"" + key + "\" must be a string");
    // The reference points into root, which must outlive it.
    return object;
}

// Expression names are item names of a tree: printable, at most 63 bytes.
void CheckExpressionName(const std::string& expression, const std::string& where, const std::string& name) {
    // size() counts bytes, not characters, so 63 bytes pass and 64 fail. An empty name passes both
    // checks.
    if (expression.size() > 63) throw FileError(name, where + ": the expression name is longer than 63 bytes");
    // The unsigned type matters for UTF-8: as a signed char, byte 0xC3 would be -61, fall below
    // 0x20 and be rejected.
    for (unsigned char c : expression)
        if (c < 0x20 || c == 0x7f) throw FileError(name, where + ": the expression name holds a control character");
}

}  // namespace

VisemeMap ParseVisemeMap(const std::string& text, const std::string& name) {
    const Json root = ParseJsonDocument(text, name);
    if (!root.is_object()) throw FileError(name, "the mapping must be a JSON object");
    // A misspelt member such as "phoneme" stops the load instead of being silently ignored.
    for (const auto& [key, value] : root.items())
        if (key != "phonemes" && key != "visemes" && key != "gestures")
            throw FileError(name, "unknown member \"" + key + "\" (expected phonemes, visemes, gestures)");

    // The file's entries are applied on top of the built-in map, so {} returns that map as it is.
    VisemeMap map = BuiltinVisemeMap();
    if (root.contains("phonemes")) {
        for (const auto& [phoneme, value] : StringObject(root, "phonemes", name).items()) {
            const std::string viseme = value.get<std::string>();
            if (phoneme.empty() || phoneme.size() > 8)
                throw FileError(name, "\"phonemes\": a phoneme name has 1 to 8 bytes, not \"" + phoneme + "\"");
            // An empty viseme is accepted and handed to SetPhoneme unchanged.
            if (!viseme.empty() && !IsVisemeCode(viseme))
                throw FileError(name, "\"phonemes\": \"" + phoneme + "\" maps to the unknown viseme \"" + viseme + "\"");
            map.SetPhoneme(phoneme, viseme);
        }
    }
    if (root.contains("visemes")) {
        for (const auto& [viseme, value] : StringObject(root, "visemes", name).items()) {
            if (!IsVisemeCode(viseme)) throw FileError(name, "\"visemes\": unknown viseme \"" + viseme + "\"");
            CheckExpressionName(value.get<std::string>(), "\"visemes\": \"" + viseme + "\"", name);
            map.SetExpression(viseme, value.get<std::string>());
        }
    }
    if (root.contains("gestures")) {
        for (const auto& [gesture, value] : StringObject(root, "gestures", name).items()) {
            if (!IsGestureKey(gesture))
                throw FileError(name, "\"gestures\": unknown gesture \"" + gesture + "\" (expected blink, nod, turn, tilt)");
            CheckExpressionName(value.get<std::string>(), "\"gestures\": \"" + gesture + "\"", name);
            // Gestures and visemes are stored through the same SetExpression call, told apart by
            // key alone.
            map.SetExpression(gesture, value.get<std::string>());
        }
    }
    // Any earlier throw discards the local map, so callers never receive a half-applied one.
    return map;
}

VisemeMap LoadVisemeMap(const std::string& path) {
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    // The path doubles as the name that error messages carry.
    return ParseVisemeMap(std::string(bytes.begin(), bytes.end()), path);
}

}  // namespace Tavora::Tool
