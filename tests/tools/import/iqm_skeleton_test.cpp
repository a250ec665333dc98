// The IQM skeleton reader on Mr. Fixit, whole and damaged.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/file_bytes.h"
#include "common/tool_error.h"
#include "import/iqm_skeleton.h"

namespace Tavora::Tool::Import {
namespace {

const std::string kMrFixit = "/usr/share/assimp/models/IQM/mrfixit.iqm";  // package assimp-testmodels

// Reads four bytes, lowest first, as IQM stores its numbers. The last byte is cast because,
// shifted as an int, a value of 128 or more would reach the sign bit. Nothing checks the range, so
// at + 3 must lie inside b.
std::uint32_t U32(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void SetU32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

TEST(IqmSkeleton, ReadsJointsInOrderAndWeightsThatSumToOne) {
    ASSERT_TRUE(std::filesystem::exists(kMrFixit)) << "package assimp-testmodels";
    const IqmSkeleton s = ReadIqmSkeleton(ReadFileBytes(kMrFixit), kMrFixit);
    ASSERT_EQ(s.joints.size(), 75u);
    ASSERT_EQ(s.positions.size(), 1861u);
    ASSERT_EQ(s.weights.size(), 1861u);
    int head = -1, neck = -1;
    for (std::size_t j = 0; j < s.joints.size(); ++j) {
        // Signed on both sides: a root's parent of -1 passes, where an unsigned comparison would
        // turn it into a huge number.
        EXPECT_LT(s.joints[j].parent, static_cast<int>(j));
        if (s.joints[j].name == "Head") head = static_cast<int>(j);
        if (s.joints[j].name == "Neck") neck = static_cast<int>(j);
    }
    ASSERT_GE(head, 0);
    ASSERT_GE(neck, 0);
    EXPECT_EQ(s.joints[static_cast<std::size_t>(head)].parent, neck);
    // The head sits above the neck, both near the top of the figure (z up, about 8 units tall).
    EXPECT_GT(s.joints[static_cast<std::size_t>(head)].position.z, s.joints[static_cast<std::size_t>(neck)].position.z);
    EXPECT_GT(s.joints[static_cast<std::size_t>(head)].position.z, 6.0f);
    for (const auto& list : s.weights) {
        float sum = 0;
        for (const auto& [joint, weight] : list) sum += weight;
        // A vertex without weights sums to 0 and fails here too.
        EXPECT_NEAR(sum, 1.0f, 0.02f);
    }
}

TEST(IqmSkeleton, DamageIsAnErrorNamingTheOffset) {
    ASSERT_TRUE(std::filesystem::exists(kMrFixit)) << "package assimp-testmodels";
    const std::vector<unsigned char> good = ReadFileBytes(kMrFixit);
    // Number n of the header sits at 16 + 4n, after the 16-byte magic: the joints' offset, number
    // 14, is at byte 72.
    const std::size_t jointOffset = U32(good, 16 + 14 * 4), arrays = U32(good, 16 + 9 * 4);
    std::size_t blendIndexes = 0;
    // Each vertex array entry is five numbers, 20 bytes: type first, data offset last, at 16. Type
    // 4 holds the blend indexes.
    for (std::size_t a = 0; a < U32(good, 16 + 7 * 4); ++a)
        if (U32(good, arrays + 20 * a) == 4) blendIndexes = U32(good, arrays + 20 * a + 16);
    // At 0 the weight case below would overwrite the magic instead of joint indexes.
    ASSERT_NE(blendIndexes, 0u);

    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        std::string message;
    };
    std::vector<Case> cases;
    cases.push_back({"cut in half", {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)}, "past the end"});
    cases.push_back({"header only", {good.begin(), good.begin() + 40}, "ends too soon"});
    // Longer than a header, so the magic is what fails, not the length.
    cases.push_back({"not IQM", std::vector<unsigned char>(200, 'x'), "not an IQM file"});
    Case version{"version 1", good, "version 1"};
    SetU32(version.bytes, 16, 1);
    cases.push_back(version);
    Case parent{"a parent after its child", good, "is not an earlier joint"};
    // A joint record starts with its name's offset, then its parent. This is joint 0, which has no
    // earlier joint, so 40 cannot be valid.
    SetU32(parent.bytes, jointOffset + 4, 40);
    cases.push_back(parent);
    Case name{"a name outside the text", good, "outside the text"};
    SetU32(name.bytes, jointOffset, 0x7FFFFFFF);
    cases.push_back(name);
    Case index{"a weight on joint 200 of 75", good, "names joint 200"};
    for (std::size_t k = 0; k < 4; ++k) index.bytes[blendIndexes + k] = 200;
    cases.push_back(index);
    Case count{"a joint count beyond the file", good, "joints run past the end"};
    // At 48 bytes a joint this is 0x300000000 bytes, which wraps to 0 in 32 bits: a size check has
    // to be done in 64.
    SetU32(count.bytes, 16 + 13 * 4, 0x10000000);
    cases.push_back(count);
    for (const Case& c : cases) {
        try {
            // Only a ToolError is caught; an exception of another type leaves the loop and fails
            // the test.
            ReadIqmSkeleton(c.bytes, "damaged.iqm");
            ADD_FAILURE() << c.what << ": read without an error";
        } catch (const ToolError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.message), std::string::npos) << c.what << ": " << what;
            EXPECT_EQ(what.rfind("damaged.iqm: ", 0), 0u) << c.what << ": " << what;
        }
    }
}

}  // namespace
}  // namespace Tavora::Tool::Import
