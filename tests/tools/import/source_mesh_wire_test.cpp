// The mesh reader's answer: a mesh comes through whole, and bytes that are
// cut short, overlong or inconsistent are refused before they are used.
#include <gtest/gtest.h>

#include <functional>

#include "common/tool_error.h"
#include "import/sample_source_mesh.h"
#include "import/source_mesh_wire.h"

namespace Tavora::Tool::Import {
namespace {

using Testing::SampleSourceMesh;

// Encodes the sample, decodes the bytes and compares the result with the input. The sample's third
// vertex has no weights and its second part name is not ASCII, so an empty list and bytes above
// 127 have to survive as well.
TEST(SourceMeshWire, AMeshComesThroughWhole) {
    const SourceMesh in = SampleSourceMesh();
    const SourceMesh out = DecodeSourceMesh(EncodeSourceMesh(in));
    // Fatal on a mismatch, because the loop below indexes the decoded positions by the input's
    // count.
    ASSERT_EQ(out.positions.size(), in.positions.size());
    // A distance of exactly 0, without tolerance: coordinates may not be rounded on the way.
    for (std::size_t v = 0; v < in.positions.size(); ++v) EXPECT_EQ(Length(out.positions[v] - in.positions[v]), 0.0f);
    EXPECT_EQ(out.triangles, in.triangles);
    EXPECT_EQ(out.triangleMaterial, in.triangleMaterial);
    ASSERT_EQ(out.materials.size(), 2u);
    EXPECT_EQ(out.materials[0].name, "skin");
    EXPECT_EQ(out.materials[0].colour.g, 0.7f);
    EXPECT_TRUE(out.materials[0].ownColour);
    EXPECT_FALSE(out.materials[1].ownColour);
    EXPECT_EQ(out.vertexPart, in.vertexPart);
    EXPECT_EQ(out.partNames, in.partNames);
    ASSERT_EQ(out.bones.size(), 2u);
    EXPECT_EQ(out.bones[1].name, "Head");
    EXPECT_EQ(out.bones[1].parent, 0);
    EXPECT_EQ(out.bones[1].pivot.z, 0.5f);
    EXPECT_EQ(out.weights, in.weights);
}

// Most damage sits just past a limit: with four vertices the indices run from 0 to 3, so 4 is the
// first one refused. Bone 0 has no earlier bone, so parent 1 is refused as "1 of 0" although a
// bone 1 exists. The mesh without materials has no triangles either, yet must be refused for its
// materials, which fixes the order of those two checks.
TEST(SourceMeshWire, InconsistentMeshesAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(SourceMesh&)> damage;
        std::string message;
    } cases[] = {
        {"vertex index", [](SourceMesh& m) { m.triangles[1][2] = 4; }, "names vertex 4 of 4"},
        {"material index", [](SourceMesh& m) { m.triangleMaterial[1] = 2; }, "names material 2 of 2"},
        {"negative material", [](SourceMesh& m) { m.triangleMaterial[0] = -1; }, "names material -1 of 2"},
        {"part index", [](SourceMesh& m) { m.vertexPart[3] = 2; }, "names part 2 of 2"},
        {"parent after its child", [](SourceMesh& m) { m.bones[0].parent = 1; }, "not an earlier bone: 1 of 0"},
        {"weight's bone", [](SourceMesh& m) { m.weights[2] = {{2, 1.0f}}; }, "weighs bone 2 of 2"},
        {"weight", [nan](SourceMesh& m) { m.weights[0] = {{0, nan}}; }, "a weight that is not finite"},
        {"position", [nan](SourceMesh& m) { m.positions[2].y = nan; }, "a position that is not finite"},
        {"own colour", [nan](SourceMesh& m) { m.materials[0].colour.b = nan; }, "colour of its own that is not finite"},
        {"no triangles", [](SourceMesh& m) { m.triangles.clear(), m.triangleMaterial.clear(); }, "has no triangles"},
        {"no material", [](SourceMesh& m) { m.materials.clear(), m.triangleMaterial = {}, m.triangles = {}; }, "has no material"},
        {"vertices without weights", [](SourceMesh& m) { m.weights.pop_back(); }, "ends before"},
    };
    for (const Case& c : cases) {
        // A fresh sample for each case, so that one case's damage cannot cause the next one's
        // refusal.
        SourceMesh m = SampleSourceMesh();
        c.damage(m);
        try {
            DecodeSourceMesh(EncodeSourceMesh(m));
            // Not fatal, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const ToolError& e) {
            // Only a part of the message is compared, but it includes the offending numbers where
            // there are any.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(SourceMeshWire, BytesCutShortOverlongOrClaimingTooMuchAreRefused) {
    const std::vector<unsigned char> good = EncodeSourceMesh(SampleSourceMesh());
    // Each length from 0 up to one byte less than the whole, so no prefix may pass for a smaller
    // mesh, even when cut between two fields.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_THROW(DecodeSourceMesh(std::vector<unsigned char>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))),
                     ToolError)
            << "cut to " << n << " bytes";
    std::vector<unsigned char> longer = good;
    longer.push_back(0);
    EXPECT_THROW(DecodeSourceMesh(longer), ToolError);
    std::vector<unsigned char> mark = good;
    // Flipping a bit changes the first byte whatever its value was.
    mark[0] ^= 1;
    EXPECT_THROW(DecodeSourceMesh(mark), ToolError);
    // Four billion vertices claimed in a few dozen bytes: refused before
    // anything is allocated for them.
    std::vector<unsigned char> huge = good;
    // Bytes 8 to 11 hold the vertex count; all set to 0xff they read 4294967295 in either byte
    // order.
    for (int k = 0; k < 4; ++k) huge[8 + static_cast<std::size_t>(k)] = 0xff;
    try {
        DecodeSourceMesh(huge);
        ADD_FAILURE() << "accepted";
    } catch (const ToolError& e) {
        // The text is checked because any later refusal would be a ToolError too; here the count
        // itself must be the reason.
        EXPECT_NE(std::string(e.what()).find("more vertices than its bytes hold"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace Tavora::Tool::Import
