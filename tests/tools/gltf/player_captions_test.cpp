// The player page's captions from a sequence: times in seconds that print
// as the milliseconds they came from (0.88, not 0.8799999999999999).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "authoring/sequence_desc.h"
#include "gltf/player_page.h"
#include "tavora/tavora.h"

namespace Tavora::Tool {
namespace {

TEST(PlayerCaptions, TimesAreWholeMillisecondsInSeconds) {
    Authoring::ClipDesc text;
    text.kind = Authoring::ClipKind::Text;
    text.name = "Sentence";
    text.start = 300;
    text.duration = 4630;
    text.text = "Hello";
    Authoring::ClipDesc segments;
    segments.kind = Authoring::ClipKind::Segments;
    segments.name = "Visemes";
    segments.start = 300;
    segments.duration = 1100;
    segments.segments = {{"SS", 0, 62}, {"E", 62, 518}, {"aa", 580, 120}, {"oh", 700, 400}};
    const std::vector<unsigned char> bytes = Authoring::EncodeSequence({5430, {{"Text", 1, {text}}, {"Visemes", 1, {segments}}}});
    ISequencer* sequencer = ISequencer::Create();
    ASSERT_TRUE(sequencer->LoadBuffer(bytes.data(), static_cast<int>(bytes.size())));
    const PlayerCaptions captions = CaptionsFromSequence(sequencer);
    sequencer->Release();

    ASSERT_EQ(captions.sentence.size(), 1u);
    ASSERT_EQ(captions.visemes.size(), 4u);
    // Each time is the double nearest its milliseconds, which JSON writes
    // in the fewest digits.
    nlohmann::json times = nlohmann::json::array();
    for (const Caption& c : captions.visemes) times.push_back({c.start, c.end});
    EXPECT_EQ(times.dump(), "[[0.3,0.362],[0.362,0.88],[0.88,1.0],[1.0,1.4]]");
    EXPECT_EQ(nlohmann::json({captions.sentence[0].start, captions.sentence[0].end, captions.duration}).dump(),
              "[0.3,4.93,5.43]");
}

}  // namespace
}  // namespace Tavora::Tool
