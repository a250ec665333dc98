// What the seed programs share: a file written into the corpus folder and
// the documents nested at and far past the JSON readers' limit.
#pragma once

#include <fstream>
#include <string>

inline void WriteSeed(const std::string& folder, const std::string& name, const std::string& text) {
    std::ofstream(folder + "/" + name, std::ios::binary) << text;
}

// Arrays nested depth deep, as the value of key in an object.
inline std::string NestedUnder(const std::string& key, std::size_t depth) {
    return "{\"" + key + "\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
}

inline void WriteNestedSeeds(const std::string& folder, const std::string& key) {
    WriteSeed(folder, "deep-64.json", NestedUnder(key, 64));
    WriteSeed(folder, "deep-65.json", NestedUnder(key, 65));
    WriteSeed(folder, "deep-500000.json", NestedUnder(key, 500000));
}
