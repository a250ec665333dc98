// Outputs that come back from a worker with no shared storage: only names
// inside the job's output folder are written, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "batch/sent_files.h"
#include "common/file_bytes.h"
#include "common/tool_error.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

namespace fs = std::filesystem;

TEST(SentFilesTest, NamesThatLeaveTheFolderAndBadBase64AreRefused) {
    // The list mixes names that climb out with names that would stay inside: a//b and ./a still
    // point into the folder, but are refused for not being in plain form. The stamp's name and a
    // .partial name are refused even where their folder would be allowed.
    for (const char* name : {"../x", "/etc/x", "a/../../x", "", "a//b", "./a", ".tavora-batch-stamp.json",
                             "frames/x.partial"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(DecodeSentFiles({{name, "aGk="}}), ToolError);
    }
    // aGk is one character short of a group of four, a!k= has a character outside the alphabet,
    // and ==== is padding with no data.
    for (const char* text : {"aGk", "a!k=", "===="}) EXPECT_THROW(DecodeSentFiles({{"a", text}}), ToolError) << text;
    EXPECT_THROW(DecodeSentFiles({{"a", 1}}), ToolError);
    EXPECT_THROW(DecodeSentFiles(nlohmann::json::array()), ToolError);
}

TEST(SentFilesTest, FilesAreWrittenWholeAndNotThroughAPlantedLink) {
    Testing::ScratchFolder dir;
    fs::create_directories(dir / "out");
    const std::vector<SentFile> files = DecodeSentFiles({{"frames/f.bin", "AAEC/w=="}, {"b.txt", "aGk="}, {"e", ""}});
    WriteSentFiles(dir / "out", files);
    EXPECT_EQ(ReadFileBytes(dir / "out/frames/f.bin"), (std::vector<unsigned char>{0, 1, 2, 255}));
    EXPECT_EQ(ReadFileBytes(dir / "out/b.txt"), (std::vector<unsigned char>{'h', 'i'}));
    EXPECT_TRUE(ReadFileBytes(dir / "out/e").empty());

    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "out/linked");
    // The text linked/x has no .. in it, so only the link on disk shows that it leaves the folder.
    EXPECT_THROW(WriteSentFiles(dir / "out", DecodeSentFiles({{"linked/x", "aGk="}})), ToolError);
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

}  // namespace
}  // namespace Tavora::Tool
