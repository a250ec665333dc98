// The faces file: the fixed colours stay in the first version, colours of
// a mesh's own travel in the second, and a malformed file of either is
// refused with the place of the fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/faces_file.h"
#include "common/tool_error.h"
#include "io/byte_order.h"

namespace Tavora::Tool {
namespace {

Topology Coloured() {
    Topology t;
    t.vertexCount = 4;
    t.surfaces = {{{0.9f, 0.7f, 0.6f}, "Face"}, {{0.1f, 0.2f, 0.8f}, "Auge \xc3\xb6 \xe2\x82\xac \xf0\x9f\x91\x81"}};
    t.triangles = {{{0, 1, 2}, Material::Skin, 0}, {{0, 2, 3}, Material::EyeWhite, 1}};
    return t;
}

TEST(FacesFile, WithoutColoursOfItsOwnTheFileStaysVersionOne) {
    // A file as the first version's writers made it: two triangles.
    std::vector<unsigned char> v1 = {'T', 'V', 'F', 'C', 1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0,
                                     0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, static_cast<unsigned char>(Material::Lips)};
    const Topology read = DecodeFaces(v1, "old.faces");
    ASSERT_EQ(read.triangles.size(), 1u);
    EXPECT_TRUE(read.surfaces.empty());
    EXPECT_EQ(read.triangles[0].material, Material::Lips);
    EXPECT_EQ(TriangleSurfaceName(read, read.triangles[0]), "lips");
    EXPECT_EQ(EncodeFaces(read), v1);
}

TEST(FacesFile, ColoursAndNamesOfItsOwnComeBack) {
    const Topology t = Coloured();
    const std::vector<unsigned char> bytes = EncodeFaces(t);
    EXPECT_EQ(ByteOrder::LoadU32(bytes.data() + 4), 2u);
    const Topology read = DecodeFaces(bytes, "new.faces");
    ASSERT_EQ(read.surfaces.size(), 2u);
    ASSERT_EQ(read.triangles.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read.surfaces[i].name, t.surfaces[i].name);
        EXPECT_NEAR(read.surfaces[i].colour.b, t.surfaces[i].colour.b, 0.5 / 255);
        EXPECT_EQ(read.triangles[i].material, t.triangles[i].material);
        EXPECT_EQ(read.triangles[i].v, t.triangles[i].v);
    }
    // The eye is shaded as an eye but drawn in the file's blue.
    const Rgb eye = TriangleColour(read, read.triangles[1]);
    EXPECT_NEAR(eye.b, 0.8f, 0.5 / 255);
    EXPECT_NEAR(eye.r, 0.1f, 0.5 / 255);
}

TEST(FacesFile, MalformedFilesAreRefusedWithTheOffset) {
    const std::vector<unsigned char> good = EncodeFaces(Coloured());
    // Header 20 bytes, then surface 0 at 20 ("Face": 8 bytes), surface 1
    // at 28, the triangles after it, 15 bytes each.
    const std::size_t name1 = 28 + 4, second = good.size() - 15;
    struct Case {
        const char* what;
        std::size_t at;
        std::vector<unsigned char> bytes;  // replaced from at (empty: the file cut at at)
        const char* message;
    };
    const std::vector<Case> cases = {
        {"an unknown version", 4, {3}, "unsupported faces file version 3 (byte offset 4)"},
        {"no surface count", 16, {}, "ends before its surface count (byte offset 16)"},
        {"no surfaces", 16, {0, 0, 0, 0}, "0 surfaces: expected 1 to 65535 (byte offset 16)"},
        {"a cut inside a surface", 30, {}, "ends inside surface 1"},
        {"a name past the end", 31, {255}, "the name of surface 1 runs past the end (byte offset 31)"},
        {"a control character", name1, {'\n'}, "surface 1 is not UTF-8 text"},
        {"a broken UTF-8 sequence", name1 + 7, {0xc3}, "surface 1 is not UTF-8 text"},
        {"a triangle missing", good.size() - 1, {}, "does not match 2 triangles"},
        {"a vertex past the count", second + 4, {9}, "triangle 1 names vertex 9 of 4"},
        {"an unknown material", second + 12, {200}, "triangle 1 has unknown material 200"},
        {"a surface past the count", second + 13, {2}, "triangle 1 names surface 2 of 2"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = good;
        if (c.bytes.empty())
            bytes.resize(c.at);
        else
            std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.at));
        try {
            DecodeFaces(bytes, "bad.faces");
            ADD_FAILURE() << c.what << ": read";
        } catch (const ToolError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("bad.faces: ", 0), 0u) << e.what();
        }
    }
}

TEST(FacesFile, SurfaceNamesAreTextWithoutControls) {
    const std::vector<std::pair<std::string, bool>> names = {
        {"", true},
        {"Skin_01 (head)", true},
        {"\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80", true},  // 2, 3 and 4 bytes
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
        {"tab\there", false},
        {"del\x7f", false},
        {"\xc2\x85", false},          // a C1 control
        {"\xc0\xaf", false},          // an overlong '/'
        {"\xe0\x80\xaf", false},      // the same in three bytes
        {"\xed\xa0\x80", false},      // a surrogate
        {"\xf4\x90\x80\x80", false},  // past U+10FFFF
        {"\xe6\x97", false},          // cut short
        {"\x80", false},              // a continuation alone
    };
    for (const auto& [name, ok] : names) EXPECT_EQ(SurfaceNameOk(name), ok) << name;
}

}  // namespace
}  // namespace Tavora::Tool
