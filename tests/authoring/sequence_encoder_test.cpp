// Sequences built through the authoring interface: the engine reads back
// what was described, and descriptions it would not hold as given are
// refused with the record at fault.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "authoring/file_checks.h"
#include "authoring/refusals.h"
#include "authoring/sequence_desc.h"
#include "support/buffer_stream.h"
#include "tavora/tavora.h"

namespace Tavora::Authoring {
namespace {

SequenceDesc Sample() {
    SequenceDesc d;
    // Must reach the end of the content, which the text clip sets at 0 + 900 = 900.
    d.length = 1000;
    ClipDesc curve{.name = "Smile", .flags = 4, .start = 100, .duration = 200, .xs = {0, 0.5f, 1}, .ys = {0, 80, 0}};
    // The copy keeps the name, flags and duration of 200. A clip's end is exclusive: the first
    // covers 100 up to 300, so a start of 300 is accepted while 250 is refused below.
    ClipDesc later = curve;
    later.start = 300;  // right where the first ends
    later.ys = {10, 20, 30};
    ClipDesc text{.kind = ClipKind::Text, .name = "Sentence", .start = 0, .duration = 900, .text = "Hello"};
    // Segment times count from the clip's start. The last one ends at 100 + 300 = 400, exactly the
    // duration, so one unit more is already too long.
    ClipDesc segments{.kind = ClipKind::Segments, .name = "Visemes", .start = 50, .duration = 400,
                      .segments = {{"sil", 0, 100}, {"PP", 100, 300}}};
    d.tracks = {{"Mouth", 1, {curve, later}}, {"Text", 0, {text}}, {"Segments", 1, {segments}}};
    return d;
}

// Lets unique_ptr give the sequencer back through Release instead of delete, also when a failed
// ASSERT leaves the test early.
struct Released {
    void operator()(ISequencer* s) const { s->Release(); }
};

TEST(SequenceEncoder, TheEngineReadsBackWhatWasDescribed) {
    const std::vector<unsigned char> bytes = EncodeSequence(Sample());
    EXPECT_EQ(KindOf(bytes.data(), bytes.size()), FileKind::Sequence);
    EXPECT_FALSE(CheckSequenceFile(bytes.data(), bytes.size()));
    std::unique_ptr<ISequencer, Released> s(ISequencer::Create());
    ASSERT_TRUE(s->LoadFromMemory(nullptr, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr));
    EXPECT_EQ(s->GetLength(), 1000u);
    ASSERT_EQ(s->GetTrackCount(), 3);

    ITrack* mouth = s->GetTrack(0);
    EXPECT_STREQ(mouth->GetName(), "Mouth");
    ASSERT_EQ(mouth->GetClipCount(), 2);
    IClip* first = mouth->ClipAt(150);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetKind(), CurveClipKind);
    EXPECT_STREQ(first->GetName(), "Smile");
    EXPECT_EQ(first->GetFlags(), 4);
    EXPECT_EQ(first->GetStart(), 100u);
    EXPECT_EQ(first->GetDuration(), 200u);
    // GetPoints is told no capacity, so the arrays must have room for all keys of the clip.
    float xs[3], ys[3];
    ASSERT_EQ(first->GetPoints(xs, ys), 3);
    EXPECT_EQ(ys[1], 80.0f);
    IClip* second = mouth->ClipAt(350);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetStart(), 300u);

    EXPECT_EQ(s->GetTrack(1)->GetFlags(), 0);
    IClip* text = s->GetTrack(1)->ClipAt(10);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetText(), "Hello");

    // Time 60 lies in the clip's span from 50 to 450. The cast yields null both for no clip and
    // for a clip of another kind, so one check covers both.
    auto* segments = dynamic_cast<ISegmentClip*>(s->GetTrack(2)->ClipAt(60));
    ASSERT_NE(segments, nullptr);
    EXPECT_STREQ(segments->GetSegmentCode(0), "sil");
    EXPECT_STREQ(segments->GetSegmentCode(1), "PP");
    std::int32_t from = 0, to = 0;
    ASSERT_TRUE(segments->GetSegmentRange(1, &from, &to));
    EXPECT_EQ(to - from, 300);

    // The engine's own save of what it read is the same file.
    Testing::BufferStream saved;
    ASSERT_TRUE(s->SaveToStream(&saved, nullptr, nullptr, nullptr));
    // Byte equality ties the encoder to the engine's writer: a change of layout, order or default
    // in one has to be made in the other.
    EXPECT_EQ(saved.Bytes(), bytes);
}

TEST(SequenceEncoder, AnEmptySequenceIsAHeaderOnly) {
    const std::vector<unsigned char> bytes = EncodeSequence({});
    EXPECT_EQ(bytes.size(), 32u);
    EXPECT_FALSE(CheckSequenceFile(bytes.data(), bytes.size()));
}

// Each row edits a fresh copy of Sample. The swap puts the clip that ends at 500 before the one
// that starts at 100. The lengthened segment ends at 100 + 301 = 401, past 400. The span row
// starts at 2147483632, and 900 more passes 2147483647; it also exceeds the sequence's length of
// 1000, yet the message must name the clip's end.
const Refusal<SequenceDesc> kRefusals[] = {
    {"no duration", [](SequenceDesc& d) { d.tracks[0].clips[0].duration = 0; }, "track 0 \"Mouth\", clip 0 \"Smile\": a clip needs a duration"},
    {"overlap", [](SequenceDesc& d) { d.tracks[0].clips[1].start = 250; }, "clip 1 \"Smile\": starts at 250, before the previous clip ends at 300"},
    {"out of order", [](SequenceDesc& d) { std::swap(d.tracks[0].clips[0], d.tracks[0].clips[1]); }, "starts at 100"},
    {"two keys", [](SequenceDesc& d) { d.tracks[0].clips[0].xs.pop_back(), d.tracks[0].clips[0].ys.pop_back(); }, "at least 3 keys"},
    {"keys of unequal lengths", [](SequenceDesc& d) { d.tracks[0].clips[0].ys.push_back(1); }, "3 x and 4 y keys"},
    {"long code", [](SequenceDesc& d) { d.tracks[2].clips[0].segments[0].code = "toolong"; }, "segment 0: the code \"toolong\" has more than 4 characters"},
    {"segment past the clip", [](SequenceDesc& d) { d.tracks[2].clips[0].segments[1].length = 301; }, "segment 1 ends past the clip's duration 400"},
    {"span past 2^31", [](SequenceDesc& d) { d.tracks[1].clips[0].start = 0x7FFFFFF0u; }, "the clip ends past 2147483647"},
    {"unknown kind", [](SequenceDesc& d) { d.tracks[1].clips[0].kind = static_cast<ClipKind>(7); }, "unknown clip kind 7"},
    {"length below the content", [](SequenceDesc& d) { d.length = 899; }, "the sequence's length 899 is below its content's end 900"},
};

// Encoding a description that is given away writes the same file and
// leaves the description without its tracks.
TEST(SequenceEncoder, AGivenDescriptionEncodesTheSameAndIsLetGo) {
    const SequenceDesc kept = Sample();
    SequenceDesc given = Sample();
    // std::move by itself changes nothing; the encoder has to take the tracks out, which the next
    // check reads from the moved-from object.
    EXPECT_EQ(EncodeSequence(std::move(given)), EncodeSequence(kept));
    EXPECT_TRUE(given.tracks.empty());
}

TEST(SequenceEncoder, RefusesWhatTheEngineWouldNotHoldAsGiven) {
    ExpectRefusals(Sample(), kRefusals, [](const SequenceDesc& d) { EncodeSequence(d); });
}

}  // namespace
}  // namespace Tavora::Authoring
