// A mesh's own colours survive the import: the faces file keeps them, and
// the picture and the glTF rig show them; a texture gives its colour.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "common/faces_file.h"
#include "common/file_bytes.h"
#include "common/session.h"
#include "demo/demo_files.h"
#include "demo/demo_head_parts.h"
#include "gltf/glb_writer.h"
#include "import/landmarks.h"
#include "render/face_camera.h"
#include "render/image.h"
#include "demo_glb.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

using Testing::RunTavora;
using Testing::ScratchFolder;
using Testing::ToolRun;

constexpr Rgb kLeaf{0.20f, 0.60f, 0.25f};

bool Leaf(Rgb c) { return std::fabs(c.r - kLeaf.r) < 0.01f && std::fabs(c.g - kLeaf.g) < 0.01f && std::fabs(c.b - kLeaf.b) < 0.01f; }

TEST(ImportColours, TheFilesColoursReachTheFacesThePictureAndTheRig) {
    // The demo head with green skin, written as a GLB: its materials are
    // "Leaf" and the fixed colours of the other surfaces.
    ScratchFolder folder;
    const DemoPaths demo = WriteDemoFiles(folder / "demo");
    Session original;
    original.LoadModel(demo.model);
    original.Prepare();
    std::vector<V3> rest;
    original.PoseFrame({}, rest);
    Topology green = *original.Faces();
    for (int m = 0; m < static_cast<int>(Material::Count); ++m)
        green.surfaces.push_back({MaterialColour(static_cast<Material>(m)), MaterialName(static_cast<Material>(m))});
    green.surfaces[static_cast<std::size_t>(Material::Skin)] = {kLeaf, "Leaf"};
    for (Triangle& t : green.triangles) t.surface = static_cast<std::uint16_t>(t.material);
    WriteGlb(folder / "green.glb", {rest}, &green, 30);

    const ToolRun run = RunTavora({"import", folder / "green.glb", "--scale", "100", "--out", folder / "imported"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Topology faces = DecodeFaces(ReadFileBytes(folder / "imported/head.faces"), "head.faces");
    std::size_t leaf = 0;
    for (const Triangle& t : faces.triangles)
        if (Leaf(TriangleColour(faces, t))) {
            ++leaf;
            EXPECT_EQ(TriangleSurfaceName(faces, t), "Leaf");
            EXPECT_EQ(t.material, Material::Skin);  // still shaded as skin
        }
    EXPECT_GT(leaf, faces.triangles.size() / 2);
    const ToolRun info = RunTavora({"info", folder / "imported/head.faces"});
    EXPECT_NE(info.out.find("Leaf #339940"), std::string::npos) << info.out;

    // The picture: most of the head's pixels are green, none skin-coloured.
    ASSERT_EQ(RunTavora({"render", "--model", folder / "imported/head.model", "--out", folder / "head.png"}).exitCode, 0);
    const Image image = ReadPng(folder / "head.png");
    std::size_t greenish = 0, skin = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.At(x, y);
            greenish += p[1] > p[0] + 30 && p[1] > p[2] + 30;
            skin += p[0] > p[1] + 40 && p[1] > p[2];
        }
    EXPECT_GT(greenish, static_cast<std::size_t>(image.width * image.height) / 10);
    EXPECT_LT(skin, greenish / 20);

    // The rig: a material named Leaf in the file's colour (glTF's factors
    // are linear).
    ASSERT_EQ(RunTavora({"play", "--model", folder / "imported/head.model", "--tree", folder / "imported/head.tree",
                         "--sequence", demo.sequence, "--fps", "5", "--out", folder / "rig.glb"})
                  .exitCode,
              0);
    const std::vector<unsigned char> glb = ReadFileBytes(folder / "rig.glb");
    ASSERT_GT(glb.size(), 20u);
    const std::size_t length = glb[12] | glb[13] << 8 | glb[14] << 16 | static_cast<std::size_t>(glb[15]) << 24;
    const nlohmann::json gltf = nlohmann::json::parse(glb.begin() + 20, glb.begin() + 20 + static_cast<std::ptrdiff_t>(length));
    bool found = false;
    for (const nlohmann::json& m : gltf["materials"]) {
        if (m["name"] != "Leaf") continue;
        found = true;
        const auto& c = m["pbrMetallicRoughness"]["baseColorFactor"];
        EXPECT_TRUE(Leaf(SrgbFromLinear({c[0].get<float>(), c[1].get<float>(), c[2].get<float>()}))) << c.dump();
    }
    EXPECT_TRUE(found) << gltf["materials"].dump();
}

TEST(ImportColours, ATexturedMaterialTakesItsTexturesColourOrFallsBackWithout) {
    // Mr. Fixit's two materials are textures beside the file; the same file
    // alone in a folder has none to read.
    const std::string models = "/usr/share/assimp/models/IQM/";  // package assimp-testmodels
    const std::string here = std::filesystem::path(__FILE__).parent_path().string();
    ScratchFolder folder;
    std::filesystem::copy_file(models + "mrfixit.iqm", folder / "mrfixit.iqm");
    for (const std::string& mesh : {models + "mrfixit.iqm", folder / "mrfixit.iqm"}) {
        const bool textures = mesh.rfind(models, 0) == 0;
        const ToolRun run = RunTavora({"import", mesh, "--forward", "+X", "--scale", "23", "--landmarks",
                                       here + "/mrfixit-landmarks.json", "--out", folder / "head"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Topology faces = DecodeFaces(ReadFileBytes(folder / "head/head.faces"), "head.faces");
        ASSERT_EQ(faces.surfaces.size(), 2u) << mesh;
        for (const Surface& s : faces.surfaces) {
            const Rgb skin = MaterialColour(Material::Skin);
            const float fromSkin = std::hypot(s.colour.r - skin.r, s.colour.g - skin.g, s.colour.b - skin.b);
            if (textures) {
                // A dark olive face and a dark brown body, nothing like skin.
                EXPECT_GT(fromSkin, 0.5f) << s.name;
                if (s.name == "Head.jpg") {
                    EXPECT_TRUE(s.colour.g > s.colour.r && s.colour.r > s.colour.b) << s.name;
                }
            } else
                EXPECT_TRUE(std::fabs(s.colour.r - skin.r) < 0.01f && std::fabs(s.colour.b - skin.b) < 0.01f) << s.name;
        }
    }
}

}  // namespace
}  // namespace Tavora::Tool

namespace Tavora::Tool {
namespace {

// Eyeballs the file gives no colour (an OBJ without materials) get a dark
// pupil and an iris round the eye's forward direction, and the picture
// shows them: the front of each eye is dark, its side white.
TEST(ImportColours, EyeballsWithoutAColourGetAnIrisAndAPupil) {
    ScratchFolder folder;
    Session original;
    const std::vector<V3> rest = Testing::WriteDemoGlb(original, folder);
    // In the head's own frame (centimetres, x forward, z up), no materials.
    std::string obj;
    char line[96];
    for (V3 p : rest) {
        std::snprintf(line, sizeof line, "v %.5f %.5f %.5f\n", static_cast<double>(p.x), static_cast<double>(p.y),
                      static_cast<double>(p.z));
        obj += line;
    }
    for (const Triangle& t : original.Faces()->triangles) {
        std::snprintf(line, sizeof line, "f %u %u %u\n", t.v[0] + 1, t.v[1] + 1, t.v[2] + 1);
        obj += line;
    }
    WriteFileBytes(folder / "plain.obj", std::vector<unsigned char>(obj.begin(), obj.end()));
    const Import::Landmarks l = Import::DemoLandmarks();
    nlohmann::json points;
    for (const Import::LandmarkField& f : Import::LandmarkFields()) points[f.name] = {(l.*f.member).x, (l.*f.member).y, (l.*f.member).z};
    const std::string json = nlohmann::json{{"points", points}}.dump();
    WriteFileBytes(folder / "plain.json", std::vector<unsigned char>(json.begin(), json.end()));

    const ToolRun run = RunTavora({"import", folder / "plain.obj", "--up", "+Z", "--forward", "+X", "--scale", "1",
                                   "--landmarks", folder / "plain.json", "--out", folder / "imported"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ToolRun render = RunTavora({"render", "--model", folder / "imported/head.model", "--tree",
                                      folder / "imported/head.tree", "--view", "face", "--orbit", "-14.5", "--size",
                                      "256", "--out", folder / "face.png"});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    Session imported;
    imported.LoadModel(folder / "imported/head.model");
    imported.Prepare();
    std::vector<V3> at;
    imported.PoseFrame({}, at);
    const ScreenView view(FrameModel(imported.Animator(), at, {Framing::Face, -14.5f}, 256));
    const Image image = ReadPng(folder / "face.png");
    auto brightness = [&](V3 p) {
        const V3 s = view.Project(p);
        const std::uint8_t* q = image.At(static_cast<int>(s.x), static_cast<int>(s.y));
        return q[0] + q[1] + q[2];
    };
    for (V3 eye : {l.eyeLeft, l.eyeRight}) {
        const float r = DemoParts::kEyeRadius;
        EXPECT_LT(brightness(eye + V3{r, 0, 0}), 150);             // the pupil
        EXPECT_GT(brightness(eye + V3{0.7f * r, 0, 0.7f * r}), 500);  // the white above the iris
    }
}

}  // namespace
}  // namespace Tavora::Tool
