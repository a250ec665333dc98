// The frame pipeline draws on as many threads as the process may use: its
// affinity mask, not the machine's core count.
#include <gtest/gtest.h>

#include <sched.h>

#include "render/frame_pipeline.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

TEST(FramePipeline, OneWorkerPerCoreOfTheAffinityMask) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    // The first two cores the process may use (one on a single-core machine).
    cpu_set_t narrow;
    CPU_ZERO(&narrow);
    int kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &narrow);
            ++kept;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof narrow, &narrow), 0);
    Testing::ScratchFolder scratch;
    int workers = 0;
    {
        FramePipelineOptions options;
        options.folder = scratch / "frames";
        FramePipeline pipeline(options);
        workers = pipeline.WorkerCount();
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(workers, kept);
}

}  // namespace
}  // namespace Tavora::Tool
