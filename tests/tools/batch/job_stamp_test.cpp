// A job's stamp: a rerun skips the job only when the stamp holds its hash
// and the files it lists, all inside the job's output folder, are there
// with their sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "batch/job_stamp.h"
#include "common/atomic_file.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

void Write(const std::string& path, const std::string& text) { WriteFileBytes(path, text.data(), text.size()); }

TEST(JobStampTest, OnlyFilesInsideTheOutputFolderVouchForAJob) {
    Testing::ScratchFolder dir;
    std::filesystem::create_directories(dir / "out/frames");
    Write(dir / "out/frames/a.png", "12");
    Write(dir / "secret", "12");
    BatchJob job;
    job.out = dir / "out";
    JobFigures figures;
    Write(dir / "out" + "/" + kStampName,
          R"({"hash": "h", "files": {"frames/a.png": 2}, "figures": {"audio_seconds": 1.5, "frames": 30}})");
    EXPECT_FALSE(UpToDate(job, "other", figures));
    ASSERT_TRUE(UpToDate(job, "h", figures));
    EXPECT_EQ(figures.audioSeconds, 1.5);
    EXPECT_EQ(figures.frames, 30);
    // A stamp changed to list files elsewhere, there and of the sizes it
    // says, is no stamp.
    const std::string secret = dir / "secret";
    for (const std::string& name : {std::string("../secret"), secret, std::string("frames/../../secret")}) {
        SCOPED_TRACE(name);
        Write(dir / "out" + "/" + kStampName, R"({"hash": "h", "files": {")" + name + R"(": 2}})");
        EXPECT_FALSE(ParseJobStamp(R"({"hash": "h", "files": {")" + name + R"(": 2}})"));
        JobFigures none;
        EXPECT_FALSE(UpToDate(job, "h", none));
    }
}

}  // namespace
}  // namespace Tavora::Tool
