// Which texture file a material's name leads to: one beside the mesh or
// below it, never one outside its folder.
#include <gtest/gtest.h>

#include <assimp/scene.h>

#include <filesystem>

#include "import/texture_colour.h"
#include "render/image.h"
#include "tool_test_support.h"

namespace Tavora::Tool::Import {
namespace {

using Testing::ScratchFolder;

void WriteFlat(const std::string& path, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Image image(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = image.At(x, y);
            p[0] = r, p[1] = g, p[2] = b;
        }
    WritePng(path, image);
}

TEST(TextureColour, TexturesAreReadFromBesideTheMeshOnly) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder / "mesh/maps");
    std::filesystem::create_directories(folder / "elsewhere");
    WriteFlat(folder / "mesh/skin.png", 200, 0, 0);
    WriteFlat(folder / "mesh/maps/skin.png", 0, 200, 0);
    WriteFlat(folder / "elsewhere/skin.png", 0, 0, 200);
    WriteFlat(folder / "elsewhere/only.png", 0, 0, 200);
    const std::string mesh = folder / "mesh/head.obj";
    const aiScene scene;
    struct Case {
        std::string reference;
        int channel;  // the one that is bright, -1: nothing read
    } cases[] = {
        {"skin.png", 0},
        {"maps/skin.png", 1},
        {"maps\\skin.png", 1},           // written on Windows
        {"../elsewhere/skin.png", 0},    // outside: its name beside the mesh
        {folder / "elsewhere/skin.png", 0},
        {"../elsewhere/only.png", -1},   // and nothing of that name here
        {"missing.png", -1},
        {"maps", -1},                    // a folder
    };
    for (const Case& c : cases) {
        const Texture t = ReadTexture(scene, c.reference, mesh);
        if (c.channel < 0) {
            EXPECT_TRUE(t.Empty()) << c.reference;
            continue;
        }
        ASSERT_FALSE(t.Empty()) << c.reference;
        float rgb[3];
        t.Sample(0.5f, 0.5f, rgb);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(rgb[k], k == c.channel ? 200 / 255.0f : 0.0f, 0.02f) << c.reference;
    }
}

}  // namespace
}  // namespace Tavora::Tool::Import
