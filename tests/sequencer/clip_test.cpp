/*
 * Checks clips both alone and inside a track. Curve clips turn a time into a place on their curve
 * and that into a value. A clip in a track is filed by its start, so edits of its span must refile
 * it, and some of them also lengthen the sequence. Segment clips divide their duration into pieces
 * that follow each other without gaps, and the edits tested here keep it that way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/attachment_block.h"
#include "sequencer/segment_clip.h"
#include "sequencer_fixture.h"

namespace Tavora {
namespace {

using Testing::NewCurve;
using Testing::NewTrack;
using Testing::TrackPtr;

using ClipPtr = Testing::Owned<IClip>;

TEST(CurveClip, ConstantCurveGivesItsPercentAcrossTheSpan) {
    ClipPtr clip(NewCurve("smile", 100, 100, 50.0f));
    // ValueAt takes a time and gives a fraction, while ValueAtPosition takes a place along the
    // clip and gives percent, hence 0.5 here and 50 below.
    for (std::uint32_t t : {100u, 101u, 150u, 199u}) EXPECT_FLOAT_EQ(clip->ValueAt(t), 0.5f) << t;
    EXPECT_FLOAT_EQ(clip->ValueAtPosition(0.3f), 50.0f);
}

TEST(CurveClip, ValueFollowsTheCurveAtTheClipPosition) {
    ClipPtr clip(Testing::NewCurve("ramp", 1000, 400));
    const float xs[3] = {0.0f, 0.5f, 1.0f};
    const float ys[3] = {0.0f, 50.0f, 100.0f};
    ASSERT_TRUE(clip->SetPoints(3, xs, ys));
    EXPECT_FLOAT_EQ(clip->ValueAt(1000), 0.0f);
    // 100 into a duration of 400 is position 0.25, where the curve stands at 25 percent, so the
    // value is 0.25.
    EXPECT_FLOAT_EQ(clip->ValueAt(1100), 0.25f);
    EXPECT_FLOAT_EQ(clip->ValueAt(1300), 0.75f);
}

TEST(CurveClip, SetPointsNeedsThreePoints) {
    ClipPtr clip(CreateClip(CurveClipKind, "c"));
    const float xs[2] = {0, 1}, ys[2] = {0, 1};
    EXPECT_FALSE(clip->SetPoints(2, xs, ys));
    EXPECT_EQ(clip->GetPoints(nullptr, nullptr), 0);
}

TEST(Clip, KindsIgnoreOperationsOfOtherKinds) {
    ClipPtr text(CreateClip(TextClipKind, "t"));
    const float xs[3] = {0, 0.5f, 1}, ys[3] = {1, 1, 1};
    EXPECT_FALSE(text->SetPoints(3, xs, ys));
    EXPECT_FALSE(text->AddSegment("AA", 0, 5, 0, 0));
    EXPECT_FLOAT_EQ(text->ValueAt(0), 0.0f);
    ClipPtr curve(CreateClip(CurveClipKind, "c"));
    curve->SetText("x");
    EXPECT_EQ(curve->GetText(), nullptr);
    EXPECT_FALSE(curve->ClearSegments());
}

TEST(Clip, SetEndBeforeTheStartTurnsTheSpanAroundAndRefilesIt) {
    TrackPtr track(NewTrack("t", {NewCurve("a", 100, 50)}));
    IClip* clip = track->ClipAt(100);
    // The clip runs from 100 to 150. An end of 50 lies before its start, so the span becomes 50 to
    // 100. The end is exclusive, which is why time 100 finds no clip below.
    clip->SetEnd(50);
    EXPECT_EQ(clip->GetStart(), 50u);
    EXPECT_EQ(clip->GetEnd(), 100u);
    const auto* map = static_cast<Track*>(track.get())->GetClipMap();
    ASSERT_EQ(map->size(), 1u);
    EXPECT_EQ(map->begin()->first, 50);
    EXPECT_EQ(track->ClipAt(50), clip);
    EXPECT_EQ(track->ClipAt(100), nullptr);
}

TEST(Clip, SetStartOntoAnotherClipsStartKeepsTheClipWhereItWas) {
    TrackPtr track(NewTrack("t", {NewCurve("a", 0, 10), NewCurve("b", 20, 10)}));
    IClip* b = track->ClipAt(20);
    // The track's map holds one clip per start, so the move to the taken start 0 has no effect.
    // The later move to 40 keeps the duration, and the clip then spans 40 to 50.
    b->SetStart(0);
    EXPECT_EQ(b->GetStart(), 20u);
    EXPECT_EQ(track->ClipAt(25), b);
    b->SetStart(40);
    EXPECT_EQ(track->ClipAt(45), b);
    EXPECT_EQ(track->ClipAt(25), nullptr);
}

TEST(Clip, StretchingAClipInATrackLengthensTheSequence) {
    Testing::SequencerPtr s = Testing::NewSequencer();
    Track* track = NewTrack("t", {NewCurve("a", 0, 10)});
    ASSERT_TRUE(s->InsertTrackAt(track, 0));
    EXPECT_EQ(s->GetLength(), 10u);
    track->ClipAt(0)->SetDuration(30);
    EXPECT_EQ(s->GetLength(), 30u);
    track->ClipAt(0)->SetEnd(45);
    EXPECT_EQ(s->GetLength(), 45u);
    // SetSpan keeps the place and does not lengthen.
    track->ClipAt(0)->SetSpan(5, 80);
    EXPECT_EQ(s->GetLength(), 45u);
    EXPECT_EQ(track->ClipAt(60), track->ClipAt(5));
}

TEST(Clip, CloneCopiesContentAndAnIndependentAttachment) {
    ClipPtr source(NewCurve("brow", 10, 20, 30.0f));
    source->SetFlags(16);
    source->SetUserData(7);
    AttachmentBlock* a = AttachmentBlock::Create(5);
    a->SetData("abc", 3);
    source->SetAttachment(a);
    // SetAttachment took a reference of its own, so this gives up the creator's and leaves the
    // source as the only holder.
    a->ReleaseAndDelete();

    ClipPtr copy(source->Clone());
    EXPECT_STREQ(copy->GetName(), "brow");
    EXPECT_EQ(copy->GetKind(), CurveClipKind);
    EXPECT_EQ(copy->GetFlags(), 16);
    EXPECT_EQ(copy->GetUserData(), 7);
    EXPECT_EQ(copy->GetStart(), 10u);
    EXPECT_EQ(copy->GetDuration(), 20u);
    EXPECT_EQ(copy->GetPoints(nullptr, nullptr), 3);
    EXPECT_FLOAT_EQ(copy->ValueAt(15), 0.3f);
    ASSERT_NE(copy->GetAttachment(), nullptr);
    EXPECT_NE(copy->GetAttachment(), source->GetAttachment());
    EXPECT_EQ(copy->GetAttachment()->GetRefCount(), 1);
    EXPECT_EQ(source->GetAttachment()->GetRefCount(), 1);
    // With the source gone, the bytes read below can only come from the copy's own block.
    source.reset();
    char bytes[3];
    copy->GetAttachment()->CopyData(bytes);
    EXPECT_EQ(std::string(bytes, 3), "abc");
}

// Segment clips: codes, starts and lengths after each edit.
struct SegmentView {
    std::string code;
    int start;
    int length;
    bool operator==(const SegmentView&) const = default;
};

std::vector<SegmentView> View(SegmentClip& clip) {
    std::vector<SegmentView> out;
    for (const Segment& s : clip.Segments()) out.push_back({s.code, s.start, s.length});
    return out;
}

Testing::Owned<SegmentClip> Segments(std::vector<std::pair<const char*, int>> pieces) {
    Testing::Owned<SegmentClip> clip(static_cast<SegmentClip*>(CreateClip(SegmentClipKind, "s")));
    // Unsigned because a test below uses lengths whose sum leaves the signed range: 0x7FFFFFF0 +
    // 0x10 is 0x80000000.
    std::uint32_t at = 0;
    for (auto [code, length] : pieces) {
        clip->AddSegment(code, static_cast<std::int32_t>(at), length, 0, 0);
        at += static_cast<std::uint32_t>(length);
    }
    return clip;
}

TEST(SegmentClip, AddSegmentCutsTheCodeAndGrowsTheDuration) {
    // The six-character code keeps its first four characters, and the lengths 4 + 6 make a
    // duration of 10.
    auto clip = Segments({{"ABCDEF", 4}, {"X", 6}});
    EXPECT_EQ(clip->GetDuration(), 10u);
    EXPECT_STREQ(clip->GetSegmentCode(0), "ABCD");
    EXPECT_EQ(clip->GetSegmentCode(2), nullptr);
    std::int32_t start = -1, end = -1;
    EXPECT_TRUE(clip->GetSegmentRange(1, &start, &end));
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 10);
    EXPECT_FALSE(clip->GetSegmentRange(-1, &start, &end));
}

TEST(SegmentClip, SplitAtAnInnerOffsetOnly) {
    auto clip = Segments({{"A", 10}});
    EXPECT_FALSE(clip->SplitSegment(0, 0));
    EXPECT_FALSE(clip->SplitSegment(0, 10));
    EXPECT_FALSE(clip->SplitSegment(1, 4));
    ASSERT_TRUE(clip->SplitSegment(0, 4));
    EXPECT_EQ(View(*clip), (std::vector<SegmentView>{{"A", 0, 4}, {"A", 4, 6}}));
    // SplitAt finds the segment holding the time.
    ASSERT_TRUE(clip->SplitAt(7));
    EXPECT_EQ(View(*clip), (std::vector<SegmentView>{{"A", 0, 4}, {"A", 4, 3}, {"A", 7, 3}}));
    // A segment includes its start and excludes its end: time 4 belongs to the second segment,
    // time 10 to none.
    EXPECT_FALSE(clip->SplitAt(10));
    EXPECT_EQ(clip->SegmentIndexAt(3), 0);
    EXPECT_EQ(clip->SegmentIndexAt(4), 1);
    EXPECT_EQ(clip->SegmentIndexAt(10), -1);
}

TEST(SegmentClip, RemovingGivesTheTimeToANeighbour) {
    auto first = Segments({{"A", 4}, {"B", 6}});
    // The first segment has none before it, so the next one takes its time and now starts at 0. In
    // the second clip, B's time goes to the one before it, and A grows to 4 + 6 = 10.
    ASSERT_TRUE(first->RemoveSegment(0));
    EXPECT_EQ(View(*first), (std::vector<SegmentView>{{"B", 0, 10}}));
    EXPECT_FALSE(first->RemoveSegment(0));  // the only segment stays

    auto later = Segments({{"A", 4}, {"B", 6}, {"C", 2}});
    ASSERT_TRUE(later->RemoveSegment(1));
    EXPECT_EQ(View(*later), (std::vector<SegmentView>{{"A", 0, 10}, {"C", 10, 2}}));
    EXPECT_FALSE(later->RemoveSegment(2));
}

TEST(SegmentClip, SetSegmentLengthMovesOneBoundaryAndKeepsTheNextAtLeastTwo) {
    auto clip = Segments({{"A", 4}, {"B", 6}});
    EXPECT_FALSE(clip->SetSegmentLength(0, 9));  // B would keep 1
    EXPECT_FALSE(clip->SetSegmentLength(0, 0));
    EXPECT_FALSE(clip->SetSegmentLength(1, 3));  // the last has no next
    // The two segments keep their combined length of 10: A at 8 leaves 2 for B, and A at 1 leaves
    // 9.
    ASSERT_TRUE(clip->SetSegmentLength(0, 8));
    EXPECT_EQ(View(*clip), (std::vector<SegmentView>{{"A", 0, 8}, {"B", 8, 2}}));
    ASSERT_TRUE(clip->SetSegmentLength(0, 1));
    EXPECT_EQ(View(*clip), (std::vector<SegmentView>{{"A", 0, 1}, {"B", 1, 9}}));
}

TEST(SegmentClip, RescaleRoundsStartsAndEndsAtTheNewLength) {
    auto clip = Segments({{"A", 3}, {"B", 4}, {"C", 3}});
    // The new length comes first, the old one second. The boundaries 0, 3, 7 and 10 halve to 0,
    // 1.5, 3.5 and 5 and round to 0, 2, 4 and 5. Lengths are the differences between them;
    // rounding the lengths 1.5, 2 and 1.5 by themselves would add up to 6, not 5.
    clip->Rescale(5, 10);
    EXPECT_EQ(View(*clip), (std::vector<SegmentView>{{"A", 0, 2}, {"B", 2, 2}, {"C", 4, 1}}));
    // No old length, no scale: nothing changes (and nothing divides by 0).
    clip->Rescale(7, 0);
    EXPECT_EQ(View(*clip), (std::vector<SegmentView>{{"A", 0, 2}, {"B", 2, 2}, {"C", 4, 1}}));
}

TEST(SegmentClip, RescaleOfValuesNearTheLimitsWrapsLikeTheFileFields) {
    // Values a file may hold: the tiling still closes, modulo 2^32, at the
    // new length (and the sanitizers see no overflow).
    auto clip = Segments({{"A", 0x7FFFFFF0}, {"B", 0x10}});
    clip->Rescale(0x7FFFFFFF, 3);
    const auto& s = clip->Segments();
    ASSERT_EQ(s.size(), 2u);
    // The sums are unsigned because signed ones could overflow, which C++ leaves undefined.
    EXPECT_EQ(static_cast<std::uint32_t>(s[0].start) + static_cast<std::uint32_t>(s[0].length),
              static_cast<std::uint32_t>(s[1].start));
    EXPECT_EQ(static_cast<std::uint32_t>(s[1].start) + static_cast<std::uint32_t>(s[1].length),
              static_cast<std::uint32_t>(0x7FFFFFFF));
}

TEST(SegmentClip, CopyFromReplacesTheSegmentsWithCopies) {
    auto source = Segments({{"A", 3}, {"B", 4}});
    auto target = Segments({{"Z", 1}});
    target->CopyFrom(source.get());
    EXPECT_EQ(View(*target), View(*source));
    // An edit of the source after the copy shows that the target holds segments of its own.
    source->SplitSegment(0, 1);
    EXPECT_EQ(target->Segments().size(), 2u);
}

}  // namespace
}  // namespace Tavora
