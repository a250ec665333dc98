// Mesh files made to hurt the importer: a nesting that overflows the
// library's stack, an IQM whose counts ask for tens of gigabytes, and
// names that lead out of the mesh's folder. Each ends in one line and exit
// code 1 with nothing written, or in a mesh read without the file outside;
// no byte of a file outside the folder ever shows.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/file_bytes.h"
#include "import/assimp_reader.h"
#include "render/image.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

using Testing::RunTavora;
using Testing::ScratchFolder;
using Testing::ToolRun;

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Read(const std::string& path) {
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// A Collada scene of `depth` nodes, each inside the one before.
std::string NestedCollada(int depth) {
    std::string nodes;
    for (int i = 0; i < depth; ++i) nodes += "<node>";
    for (int i = 0; i < depth; ++i) nodes += "</node>";
    return "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
           "<library_visual_scenes><visual_scene id=\"s\">" + nodes + "</visual_scene></library_visual_scenes>\n"
           "<scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>\n";
}

// A minimal IQM file, one triangle in one mesh, that claims `joints`
// joints and `vertices` vertices (in its header and in its mesh).
std::string Iqm(std::uint32_t joints, std::uint32_t vertices) {
    std::string body;
    const auto u32 = [&](std::uint32_t v) { body.append(reinterpret_cast<const char*>(&v), 4); };
    const auto f32 = [&](float f) { body.append(reinterpret_cast<const char*>(&f), 4); };
    const std::string text("\0head\0skin\0", 11);
    const std::uint32_t textAt = 124, meshAt = textAt + 11, arrayAt = meshAt + 24, positionsAt = arrayAt + 20,
                        trianglesAt = positionsAt + 36, size = trianglesAt + 12;
    body = text;
    for (std::uint32_t v : {1u, 6u, 0u, vertices, 0u, 1u}) u32(v);          // the mesh
    for (std::uint32_t v : {0u, 0u, 7u, 3u, positionsAt}) u32(v);           // positions, three floats
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) f32(f);  // three vertices
    for (std::uint32_t v : {0u, 1u, 2u}) u32(v);                            // a triangle
    std::string header("INTERQUAKEMODEL\0", 16);
    const std::uint32_t fields[27] = {2, size, 0, 11, textAt, 1, meshAt, 1, vertices, arrayAt, 1, trianglesAt, 0, joints, size};
    header.append(reinterpret_cast<const char*>(fields), sizeof fields);
    return header + body;
}

// The most memory this process or any child it waited for has held, in MB.
long PeakMegabytes() {
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return std::max(self.ru_maxrss, children.ru_maxrss) / 1024;
}

TEST(HostileMesh, EachEndsInOneLineAndNothingWritten) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder / "mesh");
    // What lies outside the mesh's folder: bytes that must never show.
    const std::string secret = "SECRET-7f3a-outside-the-folder";
    Write(folder / "secret.bin", secret + std::string(36, 'x'));
    Write(folder / "secret.mtl", "newmtl m\nKd " + secret + "\n");
    Write(folder / "mesh/nested.dae", NestedCollada(20000));
    Write(folder / "mesh/joints.iqm", Iqm(1600000000u, 3));
    Write(folder / "mesh/vertices.iqm", Iqm(1600000000u, 1600000000u));
    const auto gltf = [&](const std::string& uri) {
        return "{\"asset\": {\"version\": \"2.0\"}, \"buffers\": [{\"uri\": \"" + uri + "\", \"byteLength\": 36}], "
               "\"bufferViews\": [{\"buffer\": 0, \"byteLength\": 36}], \"accessors\": [{\"bufferView\": 0, "
               "\"componentType\": 5126, \"count\": 3, \"type\": \"VEC3\", \"min\": [0, 0, 0], \"max\": [1, 1, 0]}], "
               "\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}}]}], \"nodes\": [{\"mesh\": 0}], "
               "\"scenes\": [{\"nodes\": [0]}], \"scene\": 0}";
    };
    Write(folder / "mesh/up.gltf", gltf("../secret.bin"));
    Write(folder / "mesh/passwd.gltf", gltf("../../../../../../../../../../etc/passwd"));
    Write(folder / "mesh/absolute.gltf", gltf(folder / "secret.bin"));
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n";
    Write(folder / "mesh/library.obj", "mtllib " + folder / "secret.mtl" + "\n" + triangle);
    Write(folder / "mesh/passwd.obj", "mtllib /etc/passwd\n" + triangle);
    std::string passwd;
    if (std::filesystem::exists("/etc/passwd")) passwd = Read("/etc/passwd").substr(0, 12);

    struct Case {
        const char* file;
        std::string message;  // "": any message
    } cases[] = {
        {"nested.dae", "nested.dae: the mesh reader crashed"},
        // The tool's own IQM checks come before the library's read.
        {"joints.iqm", "the joints run past the end of the file"},
        {"vertices.iqm", "the vertex array's values run past the end of the file"},
        {"up.gltf", "it names files outside its folder, which are not read: ../secret.bin\n"},
        {"passwd.gltf", "which are not read: ../../../../../../../../../../etc/passwd\n"},
        // Assimp puts the mesh's folder before an absolute name, so this
        // one is missing rather than refused; either way it is not read.
        {"absolute.gltf", "cannot read the mesh"},
        // Read without the library: a triangle, which is no head.
        {"library.obj", ""},
        {"passwd.obj", ""},
    };
    const long peakBefore = PeakMegabytes();
    for (const Case& c : cases) {
        const std::string out = folder / (std::string("out-") + c.file);
        const ToolRun run = RunTavora({"import", folder / (std::string("mesh/") + c.file), "--out", out});
        EXPECT_EQ(run.exitCode, 1) << c.file << ": " << run.out << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.file << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.file << ": " << run.err;
        EXPECT_EQ(run.err.find(secret), std::string::npos) << c.file << ": " << run.err;
        EXPECT_EQ(run.out.find(secret), std::string::npos) << c.file << ": " << run.out;
        if (!passwd.empty()) {
            EXPECT_EQ(run.err.find(passwd), std::string::npos) << c.file << ": " << run.err;
        }
        EXPECT_FALSE(std::filesystem::exists(out + "/head.model")) << c.file;
        EXPECT_FALSE(std::filesystem::exists(out + "/head.faces")) << c.file;
    }
    // The IQM files asked for 19 GB (1.6 billion vertices) of the library:
    // the tool's check stopped them at the header.
    EXPECT_LT(PeakMegabytes() - peakBefore, 1024);
}

TEST(HostileMesh, AMaterialLibraryOrATextureOutsideTheFolderIsNotRead) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder / "mesh");
    Write(folder / "red.mtl", "newmtl outside\nKd 1 0 0\n");
    Image red(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) red.At(x, y)[0] = 255;
    WritePng(folder / "red.png", red);
    std::filesystem::create_symlink("../red.png", folder / "mesh/skin.png");
    std::filesystem::create_symlink("../red.mtl", folder / "mesh/linked.mtl");
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl m\nf 1/1 2/2 3/3\n";
    Write(folder / "mesh/skin.mtl", "newmtl m\nKd 1 1 1\nmap_Kd skin.png\n");
    Write(folder / "mesh/textured.obj", "mtllib skin.mtl\n" + triangle);
    Write(folder / "mesh/absolute.obj", "mtllib " + folder / "red.mtl" + "\n" + triangle);
    Write(folder / "mesh/up.obj", "mtllib ../red.mtl\n" + triangle);
    Write(folder / "mesh/linked.obj", "mtllib linked.mtl\n" + triangle);
    for (const char* file : {"textured.obj", "absolute.obj", "up.obj", "linked.obj"}) {
        const Import::SourceMesh mesh = Import::ReadSourceMesh(folder / (std::string("mesh/") + file), {});
        ASSERT_EQ(mesh.triangles.size(), 1u) << file;
        for (const Import::SourceMaterial& m : mesh.materials) {
            EXPECT_NE(m.name, "outside") << file;
            // Red, from the library or the texture outside, is not read.
            EXPECT_FALSE(m.ownColour && m.colour.r > 0.9f && m.colour.g < 0.1f) << file << ": " << m.name;
        }
    }
}

}  // namespace
}  // namespace Tavora::Tool
