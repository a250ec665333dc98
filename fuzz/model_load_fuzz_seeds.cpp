// Writes a seed corpus for model_load_fuzz: small valid images of both kinds
// that between them hold every record type, flags bit and vertex-set form.
#include <cstdio>
#include <string>

#include "modelkit/modelkit.h"

using namespace Tavora::ModelKit;

namespace {

// Starts from a synthetic head and overrides fields that the seeds should vary; only the flags
// differ between calls.
ModelDesc Head(std::uint32_t flags) {
    ModelDesc d = SyntheticHead(12, 3, 4, 3);
    d.flags = flags;
    d.joints[1].parent = 2;  // a parent stored after its child
    // Ends the chain 1 -> 2 here, so the reversed parent link cannot form a loop.
    d.joints[2].parent = -1;
    d.joints[0].tag = -4;
    d.staticVertices = {{.output = 12, .position = {0, -1, 0}}, {.output = 13, .position = {0, -2, 0}}};
    // Members 12 and 13 are the outputs of the static vertices above, so the sets mix both kinds
    // of vertex.
    d.vertexSets = {{.name = "Neck_Upper_0", .asList = true, .members = {3}},
                    {.name = "Neck_Lower_0", .asList = true, .members = {12}},
                    {.name = "Neck_Zone_0", .members = {1, 2, 5, 13}}};
    return d;
}

// The folder must already exist, since fopen creates none.
bool Write(const std::string& path, const std::vector<unsigned char>& image) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    // fclose comes first so that the file is closed even after a short write, and a failed final
    // flush counts as failure.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // All images are built before the first write. 0x0F03 joins the bits of 0x0001 and 0x0002 and
    // adds 0x0F00.
    const struct {
        const char* name;
        std::vector<unsigned char> image;
    } seeds[] = {
        {"empty_packed", Packed({})},
        {"empty_fixed", FixedRecord({})},
        {"smallest_packed", Packed(SmallestModel())},
        {"head_plain", Packed(Head(0x0010))},
        {"head_splines", Packed(Head(0x0001))},
        {"head_wide", Packed(Head(0x0002))},
        {"head_splines_wide", Packed(Head(0x0F03))},
        {"head_fixed", FixedRecord(Head(0))},
    };
    // Stops at the first failure; seeds already written stay.
    for (const auto& seed : seeds)
        if (!Write(dir + "/" + seed.name, seed.image)) {
            std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), seed.name);
            return 1;
        }
    return 0;
}
