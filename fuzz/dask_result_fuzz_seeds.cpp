// Writes the seed corpus of dask_result_fuzz into the folder given: result
// lines as the driver writes them, with files sent back and without, lines
// with numbers past an int, a field of the wrong type or missing, bad
// files, and documents at and past the nesting limit.
#include <string>

#include "seed_files.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    const std::string rest = R"("signal": 0, "output": "wrote out/a.glb\n", "seconds": 1.25, "worker": "tcp://10.0.0.2:40111")";
    WriteSeed(folder, "result.json", R"({"line": 3, "exit": 0, )" + rest + "}");
    WriteSeed(folder, "failed.json", R"({"line": 4, "exit": 2, "signal": 0, "output": "", "seconds": 0, "worker": ""})");
    WriteSeed(folder, "killed.json", R"({"line": 5, "exit": -1, "signal": 9, "output": "", "seconds": 3e2, "worker": "w"})");
    WriteSeed(folder, "files.json", R"({"line": 3, "exit": 0, )" + rest + R"(, "files": {"speech.sequence": "VFNFUQ=="}})");
    WriteSeed(folder, "bad-files.json", R"({"line": 3, "exit": 0, )" + rest + R"(, "files": {"../x": "AA==", "a": "A==="}})");
    WriteSeed(folder, "wide-line.json", R"({"line": 4294967299, "exit": 0, )" + rest + "}");
    WriteSeed(folder, "wide-exit.json", R"({"line": 3, "exit": 4294967296, )" + rest + "}");
    WriteSeed(folder, "wide-signal.json", R"({"line": 3, "exit": -1, "signal": -4294967287, "output": "", "seconds": 1, "worker": ""})");
    WriteSeed(folder, "types.json", R"({"line": "3", "exit": 0.5, )" + rest + "}");
    WriteSeed(folder, "missing.json", R"({"line": 3, "exit": 0})");
    WriteSeed(folder, "noise.txt", "distributed.worker - INFO - Start worker at: tcp://10.0.0.2:40111");
    WriteNestedSeeds(folder, "files");
    return 0;
}
