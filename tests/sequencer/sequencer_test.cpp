/*
 * Checks a sequencer through its public interface: how tracks enter, move and leave, how the
 * sequence length follows them, and which clips the enumerations report. Each test builds its own
 * sequencer, which owns the tracks it accepts; a track that is refused or removed belongs to the
 * test again and has to be released by hand. The enumeration tests share one three-track sequence
 * and collect what they see through the callback's user pointer. Their expected results depend on
 * its spans and on the middle track being disabled.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sequencer_fixture.h"

namespace Tavora {
namespace {

using Testing::NewCurve;
using Testing::NewSequencer;
using Testing::NewText;
using Testing::NewTrack;
using Testing::SequencerPtr;

// Copies the names into strings in track order, so one comparison checks both membership and
// order, and the result outlives later changes to the tracks.
std::vector<std::string> TrackNames(ISequencer* s) {
    std::vector<std::string> names;
    for (int i = 0; i < s->GetTrackCount(); ++i) names.push_back(s->GetTrack(i)->GetName());
    return names;
}

// Content length is the end of the last clip, while the sequence length may be set beyond it. With
// content ending at 100, asking for 99 is refused and changes nothing, whereas 500 is accepted and
// leaves the content at 100.
TEST(Sequencer, LengthNeverDropsBelowTheContent) {
    SequencerPtr s = NewSequencer();
    EXPECT_EQ(s->GetLength(), 0u);
    ASSERT_TRUE(s->InsertTrackAt(NewTrack("a", {NewCurve("x", 0, 100)}), 0));
    EXPECT_EQ(s->GetLength(), 100u);
    EXPECT_FALSE(s->SetLength(99));
    EXPECT_EQ(s->GetLength(), 100u);
    ASSERT_TRUE(s->SetLength(500));
    EXPECT_EQ(s->GetContentLength(), 100u);
    // A shorter track inserted after another sets the length to its end
    // unless that is below the content.
    ASSERT_TRUE(s->InsertTrackAfter(NewTrack("b", {NewCurve("y", 0, 50)}), nullptr));
    // The new track ends at 50, below the content end of 100, so the insert leaves 500 standing.
    EXPECT_EQ(s->GetLength(), 500u);
    // An end of 200 is not below the content, so this insert shortens the sequence from 500 to
    // 200. The null anchor earlier appended "b", and anchoring on track 0 now puts "c" between the
    // two.
    ASSERT_TRUE(s->InsertTrackAfter(NewTrack("c", {NewCurve("z", 0, 200)}), s->GetTrack(0)));
    EXPECT_EQ(s->GetLength(), 200u);
    EXPECT_EQ(TrackNames(s.get()), (std::vector<std::string>{"a", "c", "b"}));
    s->Clear();
    EXPECT_EQ(s->GetLength(), 0u);
    EXPECT_EQ(s->GetTrackCount(), 0);
}

// A successful insert passes ownership to the sequencer, so "a" is not released here. "b" is
// refused and still belongs to the test.
TEST(Sequencer, InsertRefusesTracksItCannotOwn) {
    SequencerPtr s = NewSequencer();
    Track* a = NewTrack("a", {});
    ASSERT_TRUE(s->InsertTrackAt(a, 7));  // clamped to the end
    EXPECT_EQ(a->GetOwner(), s.get());
    EXPECT_FALSE(s->InsertTrackAt(a, 0));  // already held: it would be released twice
    EXPECT_FALSE(s->InsertTrackAt(nullptr, 0));
    Track* b = NewTrack("b", {});
    EXPECT_FALSE(s->InsertTrackAfter(b, b));  // after a track that is not there
    b->Release();
    EXPECT_EQ(s->GetTrackCount(), 1);
}

TEST(Sequencer, TracksMoveAndLeave) {
    SequencerPtr s = NewSequencer();
    for (const char* name : {"a", "b", "c", "d"}) s->InsertTrackAfter(NewTrack(name, {}), nullptr);
    // The destination comes first and the source second: "d" goes from index 3 to 0 and the others
    // shift back by one.
    EXPECT_TRUE(s->MoveTrack(0, 3));
    EXPECT_EQ(TrackNames(s.get()), (std::vector<std::string>{"d", "a", "b", "c"}));
    // A destination past the end is clamped, so "a" becomes last. A source index past the end, as
    // in the next move, is refused instead.
    EXPECT_TRUE(s->MoveTrackTo(9, s->FindTrack("a")));
    EXPECT_EQ(TrackNames(s.get()), (std::vector<std::string>{"d", "b", "c", "a"}));
    EXPECT_FALSE(s->MoveTrack(0, 4));
    EXPECT_EQ(s->FindTrack("A"), nullptr);  // names compare with case

    ITrack* b = s->FindTrack("b");
    // Removal clears the owner without releasing the track, which is why the pointer can still be
    // queried and passed in again before its release.
    ASSERT_TRUE(s->RemoveTrack(b));
    EXPECT_EQ(b->GetOwner(), nullptr);
    EXPECT_FALSE(s->RemoveTrack(b));
    b->Release();
    // The pointer is fetched before the removal, because RemoveTrackAt reports just success and
    // the track must still be released. Two tracks then remain, so index 2 is out of range.
    ITrack* d = s->GetTrack(0);
    ASSERT_TRUE(s->RemoveTrackAt(0));
    EXPECT_FALSE(s->RemoveTrackAt(2));
    d->Release();
    EXPECT_EQ(TrackNames(s.get()), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(s->GetTrackList()->size(), 2u);
    EXPECT_EQ(s->GetTrack(-1), nullptr);
}

// A sequence of three tracks: an enabled one with curves and a text, a
// disabled one with a curve and a text, an enabled one with a curve.
SequencerPtr ThreeTracks() {
    // The tracks end at 30, 35 and 40, so the sequence is 40 long. Each curve holds a different
    // percentage, which lets a reported value identify its clip.
    SequencerPtr s = NewSequencer();
    s->InsertTrackAfter(NewTrack("on", {NewCurve("c1", 0, 10, 10.0f), NewText("hello", 10, 10),
                                        NewCurve("c2", 20, 10, 20.0f)}),
                        nullptr);
    Track* off = NewTrack("off", {NewCurve("c3", 0, 30, 30.0f), NewText("hidden", 30, 5)});
    off->SetFlags(0);
    s->InsertTrackAfter(off, nullptr);
    s->InsertTrackAfter(NewTrack("on2", {NewCurve("c4", 0, 40, 40.0f)}), nullptr);
    return s;
}

// Spans and the sequence are half-open: time 40 is already outside a sequence of length 40.
TEST(Sequencer, TimedEnumerationsSeeOnlyEnabledTracksBeforeTheEnd) {
    SequencerPtr s = ThreeTracks();
    ASSERT_EQ(s->GetLength(), 40u);
    struct Seen {
        std::vector<std::string> names;
        std::vector<float> values;
        std::vector<int> tracks;
    } seen;
    const CurveValueFn record = [](ISequencer*, const char* name, float value, int track, int32_t, void* user) {
        auto* out = static_cast<Seen*>(user);
        out->names.push_back(name);
        out->values.push_back(value);
        out->tracks.push_back(track);
        return 0;
    };
    // At time 5 three curves cover the time, but c3 sits on the disabled track. The reported track
    // numbers are 0 and 2, so a disabled track still takes up an index. Percentages arrive as
    // fractions, 10 as 0.1.
    EXPECT_EQ(s->EnumCurveValues(5, record, &seen), 2);
    EXPECT_EQ(seen.names, (std::vector<std::string>{"c1", "c4"}));
    EXPECT_FLOAT_EQ(seen.values[0], 0.1f);
    EXPECT_FLOAT_EQ(seen.values[1], 0.4f);
    EXPECT_EQ(seen.tracks, (std::vector<int>{0, 2}));
    EXPECT_EQ(s->EnumCurveValues(40, record, &seen), 0);

    std::vector<std::string> texts;
    const ActiveTextFn text = [](ISequencer*, const char* t, uint32_t start, uint32_t elapsed, int, int32_t,
                                 void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(t + std::string(" ") + std::to_string(start) + " " +
                                                                std::to_string(elapsed));
        return 0;
    };
    // The callback gets the clip's start and the time elapsed since then: 13 - 10 = 3.
    EXPECT_EQ(s->EnumActiveTexts(13, text, &texts), 1);
    EXPECT_EQ(texts, (std::vector<std::string>{"hello 10 3"}));
    EXPECT_EQ(s->EnumActiveTexts(32, text, &texts), 0);  // the disabled track

    int active = 0;
    // This walk returns the callback's result, not a count, so calls are counted through the user
    // pointer. At 12 the active clips are the text "hello" and the curve c4, which shows that text
    // clips are included.
    EXPECT_EQ(s->EnumActiveValues(12, [](IClip*, float, void* n) { return ++*static_cast<int*>(n), 0; }, &active),
              0);
    EXPECT_EQ(active, 2);
    EXPECT_EQ(s->EnumActiveCurves(40, [](IMMItem*, float, int32_t, void*) { return 1; }, nullptr), 0);
}

TEST(Sequencer, WholeSequenceWalksIncludeDisabledTracks) {
    SequencerPtr s = ThreeTracks();
    std::vector<std::string> texts;
    EXPECT_EQ(s->EnumTexts([](ISequencer*, const char* t, uint32_t, int32_t, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(t);
        return 0;
    }, &texts), 2);
    EXPECT_EQ(texts, (std::vector<std::string>{"hello", "hidden"}));
    int curves = 0;
    // Text clips are left out here: of the six clips, the four curves are visited, c3 on the
    // disabled track among them.
    EXPECT_EQ(s->ForEachCurve([](IClip*, void* n, void*) { return ++*static_cast<int*>(n), 0; }, &curves), 0);
    EXPECT_EQ(curves, 4);
    // Without a tree the binding walks report nothing, curves or not.
    const CurveFn any = [](ISequencer*, const char*, int32_t, void*) { return 0; };
    EXPECT_EQ(s->EnumUnboundCurves(any, nullptr), 0);
    EXPECT_EQ(s->EnumBoundCurves([](ISequencer*, Expression*, int32_t, void*) { return 0; }, nullptr), 0);
}

TEST(Sequencer, StopRulesOfTheEnumerations) {
    SequencerPtr s = ThreeTracks();
    // Counting walks over active clips stop at the first nonzero result and
    // count that call.
    const CurveValueFn stop = [](ISequencer*, const char*, float, int, int32_t, void*) { return 1; };
    EXPECT_EQ(s->EnumCurveValues(5, stop, nullptr), 1);
    // Walks over all clips skip the rest of the track only.
    EXPECT_EQ(s->EnumTexts([](ISequencer*, const char*, uint32_t, int32_t, void*) { return 1; }, nullptr), 2);
    // The second curve returns 5, which ends the whole walk and becomes its result. Tracks behave
    // alike below: "off" ends the walk with 3.
    int calls = 0;
    EXPECT_EQ(s->ForEachCurve([](IClip*, void* n, void*) { return ++*static_cast<int*>(n) == 2 ? 5 : 0; }, &calls),
              5);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(s->ForEachTrack([](ITrack* t, void*, void*) { return std::string(t->GetName()) == "off" ? 3 : 0; },
                              nullptr, nullptr),
              3);
    EXPECT_EQ(s->EnumActiveValues(5, [](IClip*, float, void*) { return 9; }, nullptr), 9);
}

}  // namespace
}  // namespace Tavora
