// The rig's frames kept in their file: read back frame by frame and array
// by array as they were added, across the blocks the file is laid out in,
// the last of them not full.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gltf/rig_frames.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

// The joint and target indices read back below, up to joint 2 and target 4, must stay under these
// counts.
constexpr int kJoints = 3, kTargets = 5;

// Frame i with every value its own.
RigFrame Numbered(std::size_t i) {
    // Within a frame the joints use offsets 0 to 26 and the weights 50 to 54, so nothing overlaps
    // or reaches the next frame's hundred. The largest value, 69954 in frame 699, is a whole
    // number a float holds exactly, which lets the tests compare with ==.
    const auto v = [i](int k) { return static_cast<float>(i) * 100.0f + static_cast<float>(k); };
    RigFrame f;
    f.time = static_cast<float>(i) / 30.0f;
    for (int j = 0; j < kJoints; ++j) {
        f.rotations.push_back(Quat{v(10 * j), v(10 * j + 1), v(10 * j + 2), v(10 * j + 3)});
        f.translations.push_back(V3{v(10 * j + 4), v(10 * j + 5), v(10 * j + 6)});
    }
    for (int k = 0; k < kTargets; ++k) f.weights.push_back(v(50 + k));
    return f;
}

// Gathers what an array writer sends to its sink, in however many pieces, by appending each one. A
// piece must hold whole floats, since the division drops a remainder.
std::vector<float> Floats(const std::function<void(const ByteSink&)>& array) {
    std::vector<float> out;
    array([&](const void* data, std::size_t bytes) {
        const std::size_t at = out.size();
        out.resize(at + bytes / sizeof(float));
        std::memcpy(out.data() + at, data, bytes);
    });
    return out;
}

// Exact comparison, with no tolerance. Translations are indexed by the number of rotations, so
// each frame needs as many of one as of the other.
bool Same(const RigFrame& a, const RigFrame& b) {
    if (a.time != b.time || a.weights != b.weights || a.rotations.size() != b.rotations.size()) return false;
    for (std::size_t j = 0; j < a.rotations.size(); ++j) {
        const Quat &p = a.rotations[j], &q = b.rotations[j];
        const V3 &s = a.translations[j], &t = b.translations[j];
        if (p.x != q.x || p.y != q.y || p.z != q.z || p.w != q.w || s.x != t.x || s.y != t.y || s.z != t.z) return false;
    }
    return true;
}

TEST(RigFrames, EveryFrameAndArrayReadsBackAsItWasAdded) {
    Testing::ScratchFolder scratch;
    for (const std::size_t count : {std::size_t{1}, std::size_t{256}, std::size_t{700}}) {
        // Built inside the loop, so each log is destroyed before the next count and before the
        // folder is checked at the end.
        RigFrameLog log(kJoints, kTargets, scratch.path());
        for (std::size_t i = 0; i < count; ++i) log.Add(Numbered(i));
        ASSERT_EQ(log.Count(), count);
        // The first, middle and last frames: 0, 350 and 699 of 700, and frame 0 three times when
        // there is only one.
        for (std::size_t i : {std::size_t{0}, count / 2, count - 1}) EXPECT_TRUE(Same(log.Frame(i), Numbered(i))) << i;
        std::size_t seen = 0;
        log.ForEach([&](const RigFrame& f) { EXPECT_TRUE(Same(f, Numbered(seen++))) << seen; });
        EXPECT_EQ(seen, count);

        // A subset out of order, so the output must follow the requested order and not the stored
        // one.
        const std::vector<int> chosen = {4, 1};
        const std::vector<float> times = Floats([&](const ByteSink& w) { log.WriteTimes(w); });
        const std::vector<float> turns = Floats([&](const ByteSink& w) { log.WriteRotations(2, w); });
        const std::vector<float> moves = Floats([&](const ByteSink& w) { log.WriteTranslations(1, w); });
        const std::vector<float> weights = Floats([&](const ByteSink& w) { log.WriteWeights(chosen, w); });
        ASSERT_EQ(times.size(), count);
        ASSERT_EQ(turns.size(), 4 * count);
        ASSERT_EQ(moves.size(), 3 * count);
        ASSERT_EQ(weights.size(), chosen.size() * count);
        for (std::size_t i = 0; i < count; ++i) {
            const RigFrame f = Numbered(i);
            ASSERT_EQ(times[i], f.time) << i;
            // Four floats per frame with w last: frame 2 has joint 2's w, 223, at index 11.
            ASSERT_EQ(turns[4 * i + 3], f.rotations[2].w) << i;
            ASSERT_EQ(moves[3 * i + 1], f.translations[1].y) << i;
            // Weights lie frame by frame, two to a frame in the order chosen: frame 3 puts 354 at
            // index 6 and 351 at index 7.
            ASSERT_EQ(weights[2 * i], f.weights[4]) << i;
            ASSERT_EQ(weights[2 * i + 1], f.weights[1]) << i;
        }
    }
    // The frames' private folder goes with the log.
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

TEST(RigFrames, AFrameOfOtherCountsIsRefused) {
    RigFrameLog log(kJoints, kTargets);
    RigFrame f = Numbered(0);
    // Leaves four weights where the log was made for five.
    f.weights.pop_back();
    EXPECT_THROW(log.Add(f), ToolError);
    // The refused frame must not be counted.
    EXPECT_EQ(log.Count(), 0u);
}

}  // namespace
}  // namespace Tavora::Tool
