// Writes the seed corpus of json_document_fuzz (and, through the shared
// corpora, viseme_map_fuzz and sent_files_fuzz) into the folder given: a
// landmark file, a joint map, a viseme map, answers of the Dask driver with
// files sent back, and documents at and past the nesting limit.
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
    Write(folder, "sent-files.json",
          R"({"exit": 0, "files": {"speech.sequence": "VFNFUQ==", "frames/frame_0000.png": "iVBORw0KGgo="}})");
    Write(folder, "sent-files-out.json", R"({"exit": 0, "files": {"../x": "AA==", "a/../../x": "AA==", "/etc/x": "AA=="}})");
    Write(folder, "sent-files-base64.json", R"({"exit": 0, "files": {"a": "A===", "b": "!!!!", "c": 3}})");
    Write(folder, "deep-64.json", std::string(64, '[') + std::string(64, ']'));
    Write(folder, "deep-65.json", std::string(65, '[') + std::string(65, ']'));
    Write(folder, "deep-500000.json", R"({"files": )" + std::string(500000, '[') + std::string(500000, ']') + "}");
    Write(folder, "deep-strings.json", "[\"" + std::string(100, '[') + "\\\"\"]");
    return 0;
}
