// Which files a mesh may make the importer open: judged by real path, the
// mesh's folder and below, nothing that a "..", an absolute name or a link
// leads out to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>

#include <filesystem>
#include <fstream>

#include "import/confined_io.h"
#include "tool_test_support.h"

namespace Tavora::Tool::Import {
namespace {

using Testing::ScratchFolder;

// The stream is a temporary that closes at the end of the statement, so the text is in the file
// before the next line runs. It creates no folders; they must exist already.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(ConfinedIo, OnlyRegularFilesWhoseRealPathIsInsideTheMeshFolderOpen) {
    ScratchFolder folder;
    namespace fs = std::filesystem;
    fs::create_directories(folder / "mesh/maps");
    fs::create_directories(folder / "secret");
    Write(folder / "mesh/head.gltf", "{}");
    Write(folder / "mesh/head.bin", "inside");
    Write(folder / "mesh/maps/skin.png", "png");
    Write(folder / "secret/passwd", "root:x:0:0");
    // A relative link is resolved from the folder that holds it, so this one leads from mesh/ to
    // secret/passwd, while in.png below stays inside.
    fs::create_symlink("../secret/passwd", folder / "mesh/link.bin");
    fs::create_symlink(folder / "secret", folder / "mesh/away");
    fs::create_symlink("maps/skin.png", folder / "mesh/in.png");
    // Opening a pipe for reading normally waits for a writer, and none comes here, so a refusal
    // has to come without such a wait.
    ASSERT_EQ(mkfifo((folder / "mesh/pipe.bin").c_str(), 0600), 0);
    const MeshFolder mesh(folder / "mesh/head.gltf");
    struct Case {
        std::string path;
        // `outside` separates a path that leads out of the folder from one that just cannot be
        // opened: a folder, a pipe, a missing file and an empty name have both flags false.
        bool opens, outside;
    } cases[] = {
        {folder / "mesh/head.gltf", true, false},
        {folder / "mesh/head.bin", true, false},
        {folder / "mesh/maps/skin.png", true, false},
        {folder / "mesh/maps/../head.bin", true, false},
        {folder / "mesh/in.png", true, false},
        {folder / "mesh/../secret/passwd", false, true},
        {folder / "mesh/../../../../../../" + (folder / "secret/passwd"), false, true},
        {folder / "secret/passwd", false, true},
        {"/etc/passwd", false, true},
        {folder / "mesh/link.bin", false, true},
        {folder / "mesh/away/passwd", false, true},
        {folder / "mesh/maps", false, false},  // a folder
        {folder / "mesh/pipe.bin", false, false},
        {folder / "mesh/missing.bin", false, false},
        {"", false, false},
    };
    // Declared before `io`, so the log outlives the system that fills it.
    FileLog log;
    const std::unique_ptr<Assimp::IOSystem> io = ConfinedIO(mesh, log);
    for (const Case& c : cases) {
        EXPECT_EQ(!mesh.Resolve(c.path).empty(), c.opens) << c.path;
        EXPECT_EQ(mesh.Outside(c.path), c.outside) << c.path;
        EXPECT_EQ(io->Exists(c.path.c_str()), c.opens) << c.path;
        Assimp::IOStream* stream = io->Open(c.path.c_str(), "rb");
        EXPECT_EQ(stream != nullptr, c.opens) << c.path;
        if (stream != nullptr) io->Close(stream);
    }
    // Five cases open but two names are logged: the mesh itself is left out, maps/../head.bin is
    // head.bin again, and in.png counts as the file it links to.
    EXPECT_EQ(log.opened, (std::vector<std::string>{"head.bin", "maps/skin.png"}));
    // Each file outside once, by the first name it was asked for by, less
    // the mesh's folder.
    EXPECT_EQ(log.refused, (std::vector<std::string>{"../secret/passwd", "/etc/passwd"}));
    // The same file opens for reading above; asking to write is what gives null.
    EXPECT_EQ(io->Open((folder / "mesh/head.bin").c_str(), "wb"), nullptr);
    EXPECT_TRUE(mesh.Read(folder / "mesh/link.bin", 100).empty());
    const std::vector<unsigned char> bin = mesh.Read(folder / "mesh/head.bin", 100);
    EXPECT_EQ(std::string(bin.begin(), bin.end()), "inside");
    EXPECT_TRUE(mesh.Read(folder / "mesh/head.bin", 5).empty());  // longer than allowed
}

TEST(ConfinedIo, AStreamReadsSeeksAndStopsAtTheEnd) {
    ScratchFolder folder;
    Write(folder / "data.bin", "0123456789");
    const MeshFolder mesh(folder / "data.bin");
    FileLog log;
    const std::unique_ptr<Assimp::IOSystem> io = ConfinedIO(mesh, log);
    Assimp::IOStream* s = io->Open((folder / "data.bin").c_str(), "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->FileSize(), 10u);
    char buffer[8] = {};
    EXPECT_EQ(s->Read(buffer, 4, 2), 2u);
    EXPECT_EQ(std::string(buffer, 8), "01234567");
    // The position stays at 8 after this read, which is why the next one still gets "89".
    EXPECT_EQ(s->Read(buffer, 4, 2), 0u);  // two bytes left: no whole item
    EXPECT_EQ(s->Read(buffer, 1, 8), 2u);
    EXPECT_EQ(std::string(buffer, 2), "89");
    // The offset is unsigned, so -3 wraps round and must wrap back when added to the size: 10 - 3
    // = 7.
    EXPECT_EQ(s->Seek(static_cast<size_t>(-3), aiOrigin_END), aiReturn_SUCCESS);
    EXPECT_EQ(s->Tell(), 7u);
    // Position 11 lies past the 10 bytes, and 7 - 8 lies before the start. Both seeks must fail
    // and leave the position at 7.
    EXPECT_EQ(s->Seek(11, aiOrigin_SET), aiReturn_FAILURE);
    EXPECT_EQ(s->Seek(static_cast<size_t>(-8), aiOrigin_CUR), aiReturn_FAILURE);
    EXPECT_EQ(s->Tell(), 7u);
    io->Close(s);
    EXPECT_TRUE(log.opened.empty());  // the mesh itself is not another file
}

}  // namespace
}  // namespace Tavora::Tool::Import
