/*
 * Checks a single track: which clips it accepts, how it finds clips by time, how gaps and lengths
 * are worked out, and what removing and cloning do to ownership. Clip spans are half-open, so one
 * clip may start exactly where another ends. Most tests build a track in one line and then fetch
 * its clips by time to get the pointers they compare. Two tests put the track into a sequencer,
 * because its length changes the results.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/attachment_block.h"
#include "sequencer_fixture.h"

namespace Tavora {
namespace {

using Testing::NewCurve;
using Testing::NewTrack;
using Testing::TrackPtr;

// The track holds [20, 30) and then accepts [10, 20), which touches it without overlapping.
TEST(Track, AddClipRefusesOverlapsEmptySpansAndTakenStarts) {
    TrackPtr track(NewTrack("t", {NewCurve("a", 20, 10)}));
    IClip* adjacent = NewCurve("b", 10, 10);
    EXPECT_TRUE(track->AddClip(adjacent));
    EXPECT_EQ(adjacent->GetOwner(), track.get());

    struct Case {
        std::uint32_t start, duration;
    };
    // In turn: [19, 25) crosses the boundary between both clips, [25, 26) lies inside "a", [0, 11)
    // reaches one unit into "b", [5, 45) covers both, and the last starts at a free time but is
    // empty.
    for (Case c : {Case{19, 6}, Case{25, 1}, Case{0, 11}, Case{5, 40}, Case{30, 0}}) {
        IClip* clip = NewCurve("x", c.start, c.duration);
        EXPECT_FALSE(track->AddClip(clip)) << c.start << "+" << c.duration;
        // A refused clip gets no owner, so the test must release it; accepted clips are left to
        // the track.
        EXPECT_EQ(clip->GetOwner(), nullptr);
        clip->Release();
    }
    EXPECT_EQ(track->GetClipCount(), 2);
    EXPECT_FALSE(track->AddClip(nullptr));
}

TEST(Track, ClipAtTakesTheClipWhoseSpanHoldsTheTime) {
    TrackPtr track(NewTrack("t", {NewCurve("a", 10, 10), NewCurve("b", 20, 10), NewCurve("c", 40, 5)}));
    // These pointers come from the method under test, so the name checks at the end are what tie
    // them to particular clips.
    IClip* a = track->ClipAt(10);
    IClip* b = track->ClipAt(20);
    IClip* c = track->ClipAt(40);
    struct Case {
        std::uint32_t t;
        IClip* expected;
    };
    // The table probes the first and last unit of spans and the units just outside: 19 still gives
    // "a", 20 gives "b", and 45 is past "c". The largest 32-bit time finds nothing.
    for (Case k : {Case{0, nullptr}, Case{9, nullptr}, Case{10, a}, Case{19, a}, Case{20, b}, Case{29, b},
                   Case{30, nullptr}, Case{39, nullptr}, Case{44, c}, Case{45, nullptr}, Case{0xFFFFFFFFu, nullptr}})
        EXPECT_EQ(track->ClipAt(k.t), k.expected) << k.t;
    EXPECT_STREQ(a->GetName(), "a");
    EXPECT_STREQ(b->GetName(), "b");
}

TEST(Track, ClipAtPrefersTheEarlierOfOverlappingClips) {
    // A stretched clip may cover later ones: the first in start order wins,
    // also after the spans change.
    TrackPtr track(NewTrack("t", {NewCurve("a", 0, 10), NewCurve("b", 20, 10), NewCurve("c", 40, 10)}));
    IClip* a = track->ClipAt(0);
    IClip* b = track->ClipAt(20);
    // Unlike AddClip, changing a duration may create an overlap. "a" now spans [0, 45), hiding all
    // of "b" and the first half of "c", so "c" is found from 45 on.
    a->SetDuration(45);
    EXPECT_EQ(track->ClipAt(25), a);
    EXPECT_EQ(track->ClipAt(44), a);
    EXPECT_STREQ(track->ClipAt(45)->GetName(), "c");
    // No other clip touches [32, 35); the stretched one alone makes it taken.
    EXPECT_FALSE(track->IsRangeFree(32, 35));
    // Shrinking to [0, 5) uncovers "b" again and leaves 7 empty, so lookups must follow the
    // current spans.
    a->SetDuration(5);
    EXPECT_EQ(track->ClipAt(25), b);
    EXPECT_EQ(track->ClipAt(7), nullptr);
}

TEST(Track, GetGapAtSpansFromThePreviousEndToTheNextStart) {
    TrackPtr track(NewTrack("t", {NewCurve("a", 10, 10), NewCurve("b", 30, 10)}));
    std::int32_t from = -1, to = -1;
    // Time 25 falls between the end of "a" at 20 and the start of "b" at 30. Before the first clip
    // the gap starts at 0.
    EXPECT_TRUE(track->GetGapAt(25, &from, &to));
    EXPECT_EQ(from, 20);
    EXPECT_EQ(to, 30);
    EXPECT_TRUE(track->GetGapAt(5, &from, &to));
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 10);
    // Without a clip after t: the track's length alone, the sequence's length
    // in a sequencer.
    EXPECT_TRUE(track->GetGapAt(45, &from, &to));
    EXPECT_EQ(from, 40);
    EXPECT_EQ(to, 40);
    Testing::SequencerPtr s = Testing::NewSequencer();
    // The smart pointer gives the track up here, since the sequencer becomes its owner and two
    // owners would release it twice.
    ITrack* t = track.release();
    ASSERT_TRUE(s->InsertTrackAt(t, 0));
    ASSERT_TRUE(s->SetLength(100));
    EXPECT_TRUE(t->GetGapAt(45, &from, &to));
    EXPECT_EQ(to, 100);
}

// The result tells whether the sequence grew. Going to 70 lengthens the track from 50 but returns
// false because the sequence is already 80; 90 exceeds both and returns true.
TEST(Track, ExtendLengthOnlyGrows) {
    Testing::SequencerPtr s = Testing::NewSequencer();
    Track* track = NewTrack("t", {NewCurve("a", 0, 50)});
    ASSERT_TRUE(s->InsertTrackAt(track, 0));
    ASSERT_TRUE(s->SetLength(80));
    EXPECT_FALSE(track->ExtendLength(50));
    EXPECT_FALSE(track->ExtendLength(70));  // longer track, sequence already longer
    EXPECT_EQ(track->GetLength(), 70);
    EXPECT_EQ(s->GetLength(), 80u);
    EXPECT_TRUE(track->ExtendLength(90));
    EXPECT_EQ(s->GetLength(), 90u);
}

TEST(Track, NeighboursAndRanges) {
    TrackPtr track(NewTrack("t", {NewCurve("a", 10, 10), NewCurve("b", 30, 10), NewCurve("c", 50, 10)}));
    IClip* a = track->ClipAt(10);
    IClip* b = track->ClipAt(30);
    IClip* c = track->ClipAt(50);
    // Both searches compare start times strictly: a clip starting at exactly 30 is neither before
    // nor after 30, but it is before 31.
    EXPECT_EQ(track->ClipBefore(30), a);
    EXPECT_EQ(track->ClipBefore(31), b);
    EXPECT_EQ(track->ClipBefore(10), nullptr);
    EXPECT_EQ(track->ClipAfter(30), c);
    EXPECT_EQ(track->ClipAfter(50), nullptr);
    EXPECT_EQ(track->PreviousClip(b), a);
    EXPECT_EQ(track->PreviousClip(a), nullptr);
    EXPECT_EQ(track->NextClip(b), c);
    EXPECT_EQ(track->NextClip(c), nullptr);
    std::int32_t start = 0, end = 0;
    EXPECT_TRUE(track->GetRange(&start, &end));
    EXPECT_EQ(start, 10);
    EXPECT_EQ(end, 60);

    std::string seen;
    const auto collect = [](IClip* clip, void* out, void*) {
        *static_cast<std::string*>(out) += clip->GetName();
        return 0;
    };
    // Clips that merely touch the range are left out: "a" ends at 20 and "c" starts at 50.
    // Widening the range by one unit on each side brings in both.
    track->ForEachInRange(collect, 20, 50, &seen, nullptr);
    EXPECT_EQ(seen, "b");
    seen.clear();
    track->ForEachInRange(collect, 19, 51, &seen, nullptr);
    EXPECT_EQ(seen, "abc");
    EXPECT_EQ(track->ForEach([](IClip* clip, void*, void*) { return clip->GetStart() == 30 ? 7 : 0; }, nullptr,
                             nullptr),
              7);
}

TEST(Track, RemoveClipHandsTheClipBack) {
    TrackPtr track(NewTrack("t", {NewCurve("a", 10, 10), NewCurve("b", 30, 10)}));
    IClip* a = track->ClipAt(10);
    // The stranger has the same span as "a", so its refusal shows that removal goes by identity
    // and not by time.
    IClip* stranger = NewCurve("s", 10, 10);
    EXPECT_FALSE(track->RemoveClip(stranger));
    stranger->Release();
    ASSERT_TRUE(track->RemoveClip(a));
    EXPECT_EQ(a->GetOwner(), nullptr);
    EXPECT_EQ(track->ClipAt(15), nullptr);
    EXPECT_EQ(track->GetClipCount(), 1);
    a->Release();
    std::int32_t start = -1;
    track->Clear();
    // An empty track has no range: the call returns false, yet still overwrites start with 0, and
    // it accepts null for the end.
    EXPECT_FALSE(track->GetRange(&start, nullptr));
    EXPECT_EQ(start, 0);
}

TEST(Track, CloneOwnsItsOwnClipsAndAttachment) {
    Track* source = NewTrack("lips", {NewCurve("a", 0, 10, 20.0f), NewCurve("b", 10, 10, 40.0f)});
    source->SetFlags(0x11);
    source->SetUserData(3);
    AttachmentBlock* a = AttachmentBlock::Create(9);
    a->SetData("xy", 2);
    source->SetAttachment(a);
    // Gives up the test's own reference; the source track keeps the block available for cloning.
    a->ReleaseAndDelete();

    TrackPtr copy(source->Clone());
    // The source goes away before the checks, so whatever the copy returns must not depend on it.
    // At time 15 the copied second clip still yields 40 percent as 0.4, and the attachment's count
    // of 1 leaves the copy as its sole holder.
    source->Release();
    EXPECT_STREQ(copy->GetName(), "lips");
    EXPECT_EQ(copy->GetFlags(), 0x11);
    EXPECT_EQ(copy->GetUserData(), 3);
    ASSERT_EQ(copy->GetClipCount(), 2);
    EXPECT_EQ(copy->ClipAt(15)->GetOwner(), copy.get());
    EXPECT_FLOAT_EQ(copy->ClipAt(15)->ValueAt(15), 0.4f);
    ASSERT_NE(copy->GetAttachment(), nullptr);
    EXPECT_EQ(copy->GetAttachment()->GetRefCount(), 1);
    EXPECT_EQ(copy->GetAttachment()->GetKind(), 9);
}

}  // namespace
}  // namespace Tavora
