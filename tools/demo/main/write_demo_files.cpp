// Writes the demo head's files (model image, faces, tree, sequence) into a
// folder: the build runs it so that an installed library comes with a head
// to load.
#include <cstdio>
#include <exception>

#include "demo/demo_files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        Tavora::Tool::WriteDemoFiles(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
