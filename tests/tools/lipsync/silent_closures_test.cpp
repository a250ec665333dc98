// A p or b after a pause gets back the closure the pause took.
#include <gtest/gtest.h>

#include "lipsync/silent_closures.h"

namespace Tavora::Tool {
namespace {

TEST(SilentClosures, OralBilabialsAfterAPauseCloseBeforeTheirRelease) {
    struct Case {
        const char* before;
        double pauseStart;
        const char* stop;
        double expectedStart;
    } cases[] = {
        {"_", 0.0, "p", 0.46},   // a long pause: the whole closure
        {"_:", 0.0, "b", 0.46},  // espeak-ng's longer pause
        {"_", 0.45, "b", 0.475},  // a short one: half of it
        {"_", 0.0, "m", 0.5},    // a nasal is heard while closed
        {"a", 0.0, "p", 0.5},    // within speech the decoder hears the closure
    };
    for (const Case& c : cases) {
        PhonemeTrack track{{c.before, c.pauseStart, 0.5}, {c.stop, 0.5, 0.6}, {"a", 0.6, 0.8}};
        StartStopsBeforeRelease(track);
        EXPECT_NEAR(track[1].start, c.expectedStart, 1e-9) << c.before << " " << c.stop;
        EXPECT_DOUBLE_EQ(track[0].end, track[1].start) << c.before << " " << c.stop;
        EXPECT_DOUBLE_EQ(track[1].end, 0.6);
    }
    // A stop the track starts with, or one after a gap, stays.
    PhonemeTrack first{{"p", 0.0, 0.1}, {"_", 0.1, 0.3}, {"b", 0.35, 0.4}};
    EXPECT_EQ(StartStopsBeforeRelease(first), 0);
    EXPECT_DOUBLE_EQ(first[0].start, 0.0);
    EXPECT_DOUBLE_EQ(first[2].start, 0.35);
}

}  // namespace
}  // namespace Tavora::Tool
