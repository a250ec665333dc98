// Writes the seed corpus of source_mesh_wire_fuzz into the folder given:
// the tests' sample mesh as the mesh reader hands it back.
#include <fstream>
#include <string>

#include "import/sample_source_mesh.h"
#include "import/source_mesh_wire.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    using namespace Tavora::Tool::Import;
    const std::vector<unsigned char> bytes = EncodeSourceMesh(Testing::SampleSourceMesh());
    std::ofstream(std::string(argv[1]) + "/mesh", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return 0;
}
