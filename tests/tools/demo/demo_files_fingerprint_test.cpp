// The demo head's files are shipped, and hosts, peers and earlier outputs
// are checked against them: a change to the generator, the rig builder or
// a writer that alters a single byte of them shows here. When a change is
// meant to alter them, record the new fingerprints below with the change.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/file_bytes.h"
#include "demo/demo_files.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

// 64-bit FNV-1a.
std::uint64_t Fingerprint(const std::vector<unsigned char>& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

TEST(DemoFilesFingerprint, EveryFileIsByteForByteAsShipped) {
    Testing::ScratchFolder folder;
    const DemoPaths paths = WriteDemoFiles(folder.path().string());
    struct Expected {
        std::string path;
        std::size_t size;
        std::uint64_t fingerprint;
    };
    const Expected files[] = {
        {paths.model, 511894, 0x49c49ead50876196ull},
        {paths.faces, 431304, 0xc09f2e5cee15e80dull},
        {paths.tree, 8766, 0x450c29527ac66925ull},
        {paths.sequence, 26173, 0xfb7ad80e9952512bull},
    };
    for (const Expected& file : files) {
        const std::vector<unsigned char> bytes = ReadFileBytes(file.path);
        EXPECT_EQ(bytes.size(), file.size) << file.path;
        EXPECT_EQ(Fingerprint(bytes), file.fingerprint) << file.path;
    }
}

}  // namespace
}  // namespace Tavora::Tool
