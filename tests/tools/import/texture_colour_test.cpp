// Which texture file a material's name leads to (one beside the mesh or
// below it, never one outside its folder), and embedded textures.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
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
    // Links are judged by where they lead.
    std::filesystem::create_symlink("../elsewhere/only.png", folder / "mesh/out.png");
    std::filesystem::create_symlink("../elsewhere", folder / "mesh/away");
    std::filesystem::create_symlink("maps/skin.png", folder / "mesh/in.png");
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
        {"out.png", -1},                 // a link to a file outside
        {"away/only.png", -1},           // through a linked folder outside
        {"away/skin.png", 0},            // so by its name beside the mesh
        {"in.png", 1},                   // a link that stays inside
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

TEST(TextureColour, AnEmbeddedTextureGivesTheColourOfTheSameTextureAsAFile) {
    // The same textured box three ways (package assimp-testmodels): its
    // picture beside it, inside a .glb, and as base64 in the .gltf.
    const std::string box = "/usr/share/assimp/models/glTF2/BoxTextured-glTF";
    std::vector<Rgb> colours;
    for (const std::string& path : {box + "/BoxTextured.gltf", box + "-Binary/BoxTextured.glb",
                                     box + "-Embedded/BoxTextured.gltf"}) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
        ASSERT_NE(scene, nullptr) << path << ": " << importer.GetErrorString();
        std::vector<SourceMaterial> materials(scene->mNumMaterials);
        ColoursFromTextures(*scene, path, materials);
        const auto textured = std::find_if(materials.begin(), materials.end(), [](const SourceMaterial& m) { return m.ownColour; });
        ASSERT_NE(textured, materials.end()) << path;
        colours.push_back(textured->colour);
    }
    for (const Rgb& c : colours) {
        EXPECT_NEAR(c.r, colours[0].r, 0.01f);
        EXPECT_NEAR(c.g, colours[0].g, 0.01f);
        EXPECT_NEAR(c.b, colours[0].b, 0.01f);
    }
    // Not the reader's grey: the texture's own colour.
    EXPECT_GT(std::fabs(colours[0].r - colours[0].g) + std::fabs(colours[0].g - colours[0].b), 0.02f)
        << colours[0].r << " " << colours[0].g << " " << colours[0].b;
}

}  // namespace
}  // namespace Tavora::Tool::Import
