// Writes the seed corpus of joint_map_fuzz into the folder given: maps of
// every role, an empty one, the faults (an unknown role, a value that is
// no name, a joint the skeleton lacks, no object) and documents at and
// past the nesting limit.
#include <string>

#include "seed_files.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    WriteSeed(folder, "all.json",
              R"({"neck": "Neck", "head": "Head", "jaw": "Jaw", "eye_left": "LeftEye", "eye_right": "RightEye"})");
    WriteSeed(folder, "head.json", R"({"head": "Spine"})");
    WriteSeed(folder, "empty-name.json", R"({"jaw": ""})");
    WriteSeed(folder, "empty.json", "{}");
    WriteSeed(folder, "unknown.json", R"({"head": "Head", "tail": "Hips"})");
    WriteSeed(folder, "not-name.json", R"({"head": ["Head"], "jaw": 3})");
    WriteSeed(folder, "no-joint.json", R"({"head": "Skull"})");
    WriteSeed(folder, "not-object.json", R"(["head", "Head"])");
    WriteNestedSeeds(folder, "head");
    return 0;
}
