// Writes the seed corpus of faces_file_fuzz into the folder given: a faces
// file in the fixed colours and one with colours of its own.
#include <fstream>
#include <string>
#include <vector>

#include "common/faces_file.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    using namespace Tavora::Tool;
    Topology fixed;
    fixed.vertexCount = 4;
    fixed.triangles = {{{0, 1, 2}, Material::Skin, 0}, {{0, 2, 3}, Material::Lips, 0}};
    Topology coloured = fixed;
    coloured.surfaces = {{{0.9f, 0.7f, 0.6f}, "Face"}, {{0.1f, 0.2f, 0.8f}, "Augen \xc3\xb6"}};
    coloured.triangles[1].surface = 1;
    int n = 0;
    for (const Topology* t : {&fixed, &coloured}) {
        const std::vector<unsigned char> bytes = EncodeFaces(*t);
        std::ofstream out(std::string(argv[1]) + "/seed-" + std::to_string(n++) + ".faces", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) return 1;
    }
    return 0;
}
