// The demo head's mouth opens visibly for every vowel: alone at full
// weight, and in the demo sentence at the middle of each vowel, short ones
// included. The opening is measured between the middles of the lips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "common/performance.h"
#include "common/session.h"
#include "demo/demo_files.h"
#include "demo/demo_head.h"
#include "demo/demo_sequence.h"
#include "tool_test_support.h"
#include "visemes/viseme_map.h"

namespace Tavora::Tool {
namespace {

// The lips' middles: the vertices of the slit at the front, upper (on the
// head) and lower (in the jaw's set).
struct LipMiddles {
    std::vector<std::uint32_t> upper, lower;

    float Opening(const std::vector<V3>& p) const {
        return Mean(p, upper) - Mean(p, lower);
    }
    static float Mean(const std::vector<V3>& p, const std::vector<std::uint32_t>& members) {
        float z = 0;
        for (std::uint32_t v : members) z += p[v].z;
        return z / static_cast<float>(members.size());
    }
};

LipMiddles FindLipMiddles(const DemoHead& head, const std::vector<V3>& rest) {
    std::vector<bool> jaw(rest.size(), false);
    for (const auto& set : head.model.vertexSets)
        if (set.name == "Jaw")
            for (std::uint32_t v : set.members) jaw[v] = true;
    // The slit's vertices lie in pairs on one place: the upper lip's and the lower's.
    LipMiddles lips;
    for (std::uint32_t v = 0; v < rest.size(); ++v)
        for (std::uint32_t w = v + 1; w < rest.size() && std::fabs(rest[v].y) < 0.5f && rest[v].x > 7.5f; ++w)
            if (Length(rest[v] - rest[w]) < 1e-5f && jaw[v] != jaw[w]) {
                lips.upper.push_back(jaw[v] ? w : v);
                lips.lower.push_back(jaw[v] ? v : w);
            }
    return lips;
}

class DemoMouth : public ::testing::Test {
protected:
    void SetUp() override {
        paths_ = WriteDemoFiles(folder_.path().string());
        session_.LoadModel(paths_.model);
        session_.LoadTree(paths_.tree);
        session_.LoadSequence(paths_.sequence);
        session_.Prepare();
        session_.PoseFrame({}, rest_);
        lips_ = FindLipMiddles(BuildDemoHead(), rest_);
    }
    Testing::ScratchFolder folder_;
    DemoPaths paths_;
    Session session_;
    std::vector<V3> rest_;
    LipMiddles lips_;
};

TEST_F(DemoMouth, EveryVowelOpensTheLipsApart) {
    ASSERT_GE(lips_.upper.size(), 2u);
    EXPECT_NEAR(lips_.Opening(rest_), 0, 1e-4);
    std::vector<V3> posed;
    for (const char* vowel : {"aa", "E", "ih", "oh", "ou"}) {
        session_.PoseFrame({{vowel, 1.0f}}, posed);
        std::printf("%s opens the lips %.2f cm\n", vowel, static_cast<double>(lips_.Opening(posed)));
        EXPECT_GE(lips_.Opening(posed), 0.8f) << vowel;
    }
}

TEST_F(DemoMouth, ShortVowelsOfTheSentenceOpenTheMouth) {
    // The middle of every vowel segment of the sentence, in milliseconds.
    std::map<std::uint32_t, std::string> middles;
    for (const Authoring::TrackDesc& track : BuildDemoSequence().tracks)
        for (const Authoring::ClipDesc& clip : track.clips)
            for (const Authoring::SegmentDesc& s : clip.segments)
                if (IsVowelViseme(s.code)) middles[(clip.start + s.start + s.length / 2) / 10 * 10] = s.code;
    ASSERT_GE(middles.size(), 10u);
    float least = 1e9f;
    Perform(session_, 100, std::nullopt, [&](const Frame& frame) {
        const auto at = middles.find(frame.time);
        if (at == middles.end()) return;
        const float opening = lips_.Opening(frame.positions);
        least = std::min(least, opening);
    });
    std::printf("the least opening at a vowel of the sentence: %.2f cm\n", static_cast<double>(least));
    EXPECT_GE(least, 0.6f);
}

}  // namespace
}  // namespace Tavora::Tool
