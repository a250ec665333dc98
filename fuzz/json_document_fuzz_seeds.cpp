// Writes the seed corpus of json_document_fuzz (and, through the shared
// corpora, viseme_map_fuzz) into the folder given: a landmark file, a
// joint map, a viseme map, and documents at and past the nesting limit.
#include <fstream>
#include <string>

namespace {

void Write(const std::string& folder, const std::string& name, const std::string& text) {
    std::ofstream(folder + "/" + name, std::ios::binary) << text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    Write(folder, "landmarks.json",
          R"({"points": {"eye_left": [1, 2, 3], "eye_right": [1, -2, 3], "nose_tip": [4, 0, 1]}})");
    Write(folder, "joints.json", R"({"neck": "Spine2", "head": "Head", "jaw": "Jaw"})");
    Write(folder, "visemes.json", R"({"phonemes": {"p": "PP"}, "visemes": {"PP": "LipsShut"}, "gestures": {}})");
    Write(folder, "deep-64.json", std::string(64, '[') + std::string(64, ']'));
    Write(folder, "deep-65.json", std::string(65, '[') + std::string(65, ']'));
    Write(folder, "deep-strings.json", "[\"" + std::string(100, '[') + "\\\"\"]");
    return 0;
}
