// Editing operations with each of their allocations failing in turn: each
// either does all it promises or reports failure and leaves everything as
// it was; copies are whole or none.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "api/sample_files.h"
#include "support/failure_injection.h"

namespace Tavora {
namespace {

using namespace Testing;

Owned<IMMTree> Library() {
    Owned<IMMTree> tree(IMMTree::Create());
    const Bytes file = SampleLibrary();
    // ASSERT_ macros need a function that returns void, so a failed load is only recorded here and
    // the caller still gets the tree.
    EXPECT_TRUE(tree->LoadBuffer(file.data(), static_cast<int>(file.size())));
    return tree;
}

// Trees count as equal in these tests when these bytes match, so a difference that is not saved
// goes unnoticed.
Bytes SaveTree(IMMTree& tree) {
    BufferStream stream;
    tree.SaveToStream(&stream, nullptr, nullptr, nullptr, nullptr);
    return stream.Bytes();
}

IMMItem* Find(IMMTree& tree, const char* name) { return tree.FindItem(name, SharedExpression); }

// A new item linked under parent, or nothing of it left.
bool LinkNew(IMMTree& tree, IMMItem* parent, const char* name, int kind) {
    IMMItem* item = tree.CreateItem(name, kind, 0);
    if (item == nullptr) return false;
    const bool linked = tree.AddChild(parent, item, 0, nullptr);
    // Once AddChild succeeds the parent's link keeps the item alive, and the reference held since
    // CreateItem is dropped. An item that was never linked is destroyed instead, or the failed
    // edit would leak it.
    if (linked)
        item->DropRef();
    else
        tree.DestroyItem(item);
    return linked;
}

// edit(subject) is true when it did what it promises; what the subject
// saves shows whether it did all of that or nothing.
template <class Make, class Edit, class Save>
void ExpectAllOrNothing(Make make, const Edit& edit, Save save) {
    // The bytes before and after the edit come from separate fresh subjects with no allocation
    // made to fail; they are the only two outcomes a failing run may show.
    const Bytes before = save(*make());
    Bytes after;
    {
        auto reference = make();
        ASSERT_TRUE(edit(*reference));
        after = save(*reference);
    }
    // An edit that changed nothing in the saved bytes would let the checks below pass without
    // telling done from not done.
    ASSERT_NE(after, before);
    FailEachAllocation(make, edit, [&](auto& subject, bool done, long k) {
        EXPECT_EQ(save(subject), done ? after : before) << k;
        // A failed edit must also leave the subject usable: the same edit, repeated without a
        // failure, has to reach the full result. ASSERT_ returns from this lambda only, skipping
        // the last comparison for this k.
        if (!done) ASSERT_TRUE(edit(subject)) << k;
        EXPECT_EQ(save(subject), after) << k;
    });
}

struct TreeEdit {
    const char* name;
    std::function<bool(IMMTree&)> edit;
};

class TreeEditFailure : public ::testing::TestWithParam<TreeEdit> {};

TEST_P(TreeEditFailure, DoesAllOrNothing) { ExpectAllOrNothing(Library, GetParam().edit, SaveTree); }

INSTANTIATE_TEST_SUITE_P(
    Edits, TreeEditFailure,
    ::testing::Values(
        TreeEdit{"NewExpression", [](IMMTree& t) { return LinkNew(t, t.GetRoot(), "Frown", SharedExpression); }},
        TreeEdit{"NewMuscle", [](IMMTree& t) { return LinkNew(t, Find(t, "Smile"), "muscle_2", MuscleItem); }},
        TreeEdit{"NewCustom", [](IMMTree& t) { return LinkNew(t, Find(t, "Turn"), "Wink_Out", CustomItem); }},
        // Smile is linked twice: renaming it under Both copies it.
        TreeEdit{"RenameShared",
                 [](IMMTree& t) {
                     // Getting the same pointer back counts as not done, since a shared item has
                     // to give way to a renamed copy under Both while the other link keeps Smile.
                     // Any other result counts as done, and the saved bytes then have to show the
                     // rename.
                     IMMItem* smile = Find(t, "Smile");
                     return t.RenameChild(Find(t, "Both"), smile, "Grin") != smile;
                 }},
        TreeEdit{"Comment",
                 [](IMMTree& t) {
                     IMMItem* turn = Find(t, "Turn");
                     const char* text = "a turn of the head to the side, in either direction";
                     // The edit learns nothing from the call itself, so it reads the comment back
                     // to find out whether the new text was stored.
                     turn->SetComment(text);
                     return std::strcmp(turn->GetComment(), text) == 0;
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

Owned<ISequencer> Sequence() {
    Owned<ISequencer> s(ISequencer::Create());
    const Bytes file = SampleSequence();
    EXPECT_TRUE(s->LoadBuffer(file.data(), static_cast<int>(file.size())));
    return s;
}

Bytes SaveSequence(ISequencer& s) {
    BufferStream stream;
    s.SaveToStream(&stream, nullptr, nullptr, nullptr);
    return stream.Bytes();
}

// A curve clip added to the head track; the caller's to release until the
// track takes it.
bool AddCurve(ISequencer& s) {
    Owned<IClip> clip(CreateClip(CurveClipKind, "Smile"));
    const float xs[] = {0, 0.5f, 1}, ys[] = {10, 30, 10};
    // Returning early here, or when AddClip refuses, lets Owned release the clip, so a failure at
    // any step leaves the track alone and leaks nothing.
    if (!clip || !clip->SetPoints(3, xs, ys)) return false;
    clip->SetStart(100);
    clip->SetDuration(15);
    if (!s.GetTrack(1)->AddClip(clip.get())) return false;
    // Must follow a successful AddClip: from then on the track owns the clip, and keeping it in
    // Owned as well would release it twice. Letting go any earlier would leak it when AddClip
    // fails.
    clip.release();
    return true;
}

bool AddTrack(ISequencer& s) {
    Owned<ITrack> track(Track::Create());
    if (!track) return false;
    track->SetName("extra");
    // A null name after SetName means the name could not be stored. The track is then given up
    // before it is inserted, so the sequence never holds a nameless one.
    if (track->GetName() == nullptr || !s.InsertTrackAfter(track.get(), nullptr)) return false;
    track.release();
    return true;
}

struct SequenceEdit {
    const char* name;
    std::function<bool(ISequencer&)> edit;
};

class SequenceEditFailure : public ::testing::TestWithParam<SequenceEdit> {};

TEST_P(SequenceEditFailure, DoesAllOrNothing) { ExpectAllOrNothing(Sequence, GetParam().edit, SaveSequence); }

INSTANTIATE_TEST_SUITE_P(
    Edits, SequenceEditFailure,
    ::testing::Values(SequenceEdit{"AddClip", AddCurve}, SequenceEdit{"AddTrack", AddTrack},
                      SequenceEdit{"SplitSegment",
                                   [](ISequencer& s) {
                                       // Relies on the sample having a segment clip at 85 on track
                                       // 0. With the curve at 10 or the text clip at 60 the cast
                                       // would give null, and the next line would dereference it.
                                       auto* phones = dynamic_cast<ISegmentClip*>(s.GetTrack(0)->ClipAt(85));
                                       return phones->SplitSegment(0, 2);
                                   }},
                      SequenceEdit{"RenameTrack",
                                   [](ISequencer& s) {
                                       ITrack* track = s.GetTrack(0);
                                       track->SetName("the speech of the whole scene");
                                       return std::strcmp(track->GetName(), "the speech of the whole scene") == 0;
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// A clip's copy holds everything the clip does: its record writes the same
// bytes.
Bytes Record(IClip& clip) {
    BufferStream stream;
    EXPECT_TRUE(clip.Write(&stream, nullptr, nullptr));
    return stream.Bytes();
}

TEST(CopyFailure, AClipCopyIsWholeOrNone) {
    for (uint32_t t : {10u, 60u, 85u}) {  // a curve, a text and a segment clip with an attachment
        // The expected record comes from a sequence of its own, read before any allocation is made
        // to fail.
        Owned<ISequencer> s = Sequence();
        const Bytes expected = Record(*s->GetTrack(0)->ClipAt(t));
        FailEachAllocation(
            Sequence, [&](ISequencer& x) { return Owned<IClip>(x.GetTrack(0)->ClipAt(t)->Clone()); },
            [&](ISequencer&, const Owned<IClip>& copy, long k) {
                // No copy at all is an accepted outcome; what must not happen is a copy that
                // exists but lacks something, for example its attachment.
                if (copy) EXPECT_EQ(Record(*copy), expected) << "the copy at " << t << " lost something at " << k;
            });
    }
}

TEST(CopyFailure, AnAnimatorCopyIsWholeOrNone) {
    auto editing = [] {
        Owned<IAnimator> a(IAnimator::Create());
        const Bytes image = ModelKit::Packed(SampleHead());
        EXPECT_TRUE(a->LoadModelExact(image.data(), static_cast<int>(image.size())));
        return a;
    };
    auto image = [](IAnimator& a) {
        // SaveModel is given no size, so the buffer has to be sized from GetModelSize first.
        Bytes bytes(static_cast<size_t>(a.GetModelSize()));
        EXPECT_TRUE(a.SaveModel(bytes.data()));
        return bytes;
    };
    const Bytes expected = image(*editing());
    FailEachAllocation(editing, [](IAnimator& a) { return Owned<IAnimator>(a.Clone()); },
                       [&](IAnimator&, const Owned<IAnimator>& copy, long k) {
                           // As with clips, a null copy passes, and a copy that was made must save
                           // the same image as an untouched animator.
                           if (copy) EXPECT_EQ(image(*copy), expected) << k;
                       });
}

}  // namespace
}  // namespace Tavora
