// Writes the seed corpus of job_stamp_fuzz into the folder given: stamps
// as the batch writes them, with and without figures, and the faults a
// stamp changed by hand has (files outside the folder, the stamp itself,
// sizes that are no count, figures of the wrong type, no hash), and
// documents at and past the nesting limit.
#include <string>

#include "seed_files.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    const std::string hash = R"("hash": "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08")";
    WriteSeed(folder, "written.json",
              "{\n " + hash + R"(,
 "files": {"speech.sequence": 812, "frames/frame_0000.png": 40213},
 "figures": {"audio_seconds": 2.5, "frames": 75}
})");
    WriteSeed(folder, "no-figures.json", "{" + hash + R"(, "files": {"a.glb": 0}})");
    WriteSeed(folder, "outside.json", "{" + hash + R"(, "files": {"../x": 1, "/etc/hostname": 9, "a/../../x": 2}})");
    WriteSeed(folder, "odd-names.json", "{" + hash + R"(, "files": {"./a": 1, "a//b": 1, "x.partial/y": 1, ".tavora-batch-stamp.json": 1}})");
    WriteSeed(folder, "sizes.json", "{" + hash + R"(, "files": {"a": -1, "b": 1.5, "c": "3", "d": 18446744073709551615}})");
    WriteSeed(folder, "figures.json",
              "{" + hash + R"(, "files": {"a": 1}, "figures": {"audio_seconds": "2", "frames": 18446744073709551615}})");
    WriteSeed(folder, "no-hash.json", R"({"hash": 3, "files": {"a": 1}})");
    WriteSeed(folder, "no-files.json", "{" + hash + R"(, "files": {}})");
    WriteNestedSeeds(folder, "files");
    return 0;
}
