// Writes the seed corpus of sent_files_fuzz into the folder given: answers
// with good files, names that climb out, bad base64, and nesting at and
// past the limit.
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
    Write(folder, "good.json",
          R"({"exit": 0, "files": {"speech.sequence": "VFNFUQ==", "frames/frame_0000.png": "iVBORw0KGgo="}})");
    Write(folder, "climbs.json", R"({"exit": 0, "files": {"../x": "AA==", "a/../../x": "AA==", "/etc/x": "AA=="}})");
    Write(folder, "base64.json", R"({"exit": 0, "files": {"a": "A===", "b": "!!!!", "c": 3}})");
    Write(folder, "deep-64.json", R"({"files": )" + std::string(63, '[') + std::string(63, ']') + "}");
    Write(folder, "deep-500000.json", R"({"files": )" + std::string(500000, '[') + std::string(500000, ']') + "}");
    return 0;
}
