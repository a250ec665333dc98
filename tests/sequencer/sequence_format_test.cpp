/*
 * Checks the sequence file byte by byte, in round trips and with damaged input. Files come either
 * from saving the Sample sequence or from FileBytes, which writes fields by hand where a test
 * needs an older version or a false count. A load without an anchor track replaces the content of
 * the sequencer, and one with an anchor merges the file's tracks in front of it; the two differ in
 * what a failure leaves behind. Saves go to a memory stream or to a path, and hooks can watch or
 * take over single clips.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/attachment_block.h"
#include "sequencer/segment_clip.h"
#include "sequencer_fixture.h"
#include "storage/scratch_folder.h"
#include "support/error_capture.h"

namespace Tavora {
namespace {

using Testing::FileBytes;
using Testing::Load;
using Testing::BufferStream;
using Testing::NewCurve;
using Testing::NewSequencer;
using Testing::NewText;
using Testing::NewTrack;
using Testing::Save;
using Testing::SequencerPtr;

void Attach(IClip* clip, int kind, const std::string& bytes) {
    AttachmentBlock* a = AttachmentBlock::Create(kind);
    a->SetData(bytes.data(), static_cast<int>(bytes.size()));
    clip->SetAttachment(a);
    // The clip holds its own reference after SetAttachment, so this drops the one that came from
    // Create.
    a->ReleaseAndDelete();
}

// A sequence with one clip of each kind, attachments on the sequencer and
// the segment clip, and a text clip whose flags are not stored.
SequencerPtr Sample() {
    SequencerPtr s = NewSequencer();
    IClip* curve = NewCurve("cv", 0, 10, 50.0f);
    curve->SetFlags(16);
    IClip* text = NewText("hi", 10, 10);
    text->SetName("text");
    text->SetFlags(5);
    IClip* segments = CreateClip(SegmentClipKind, "sg");
    segments->AddSegment("AB", 0, 4, 1, 2);
    segments->AddSegment("C", 4, 6, 0, 0);
    // Segment starts count from the clip's start, so the move to 20 leaves them at 0 and 4, and
    // the clip runs to 30.
    segments->SetStart(20);
    Attach(segments, 3, "z");
    s->InsertTrackAt(NewTrack("T", {curve, text, segments}), 0);
    // 100 lies past the last clip's end at 30, so a stored length can be told from one worked out
    // from the clips.
    s->SetLength(100);
    AttachmentBlock* a = AttachmentBlock::Create(7);
    a->SetData("AB", 2);
    s->SetAttachment(a);
    a->ReleaseAndDelete();
    return s;
}

TEST(SequenceFormat, WritesTheDocumentedBytes) {
    SequencerPtr s = Sample();
    FileBytes expected;
    // The header takes 32 bytes, and 241 counts what follows it: 10 for the attachment (kind, size
    // and two bytes), 32 for the track header and 199 for the track's content.
    expected.U32(0x46534D4D).U32(3).U32(241).U32(100).U32(1).U32(10).Zeros(8);
    expected.U32(7).U32(2).U8('A').U8('B');
    // 199 is the track name's 5 bytes plus the clips at 66, 46 and 82, each with its 32-byte
    // header. A string is a 32-bit length and its characters, without a terminator.
    expected.U32(1).U32(199).U32(3).U32(5).Zeros(16).Str("T");
    // 34 covers the name (6), the point count (4) and six floats (24), with the x values ahead of
    // the y values.
    expected.U32(1).U32(16).U32(34).U32(0).U32(10).Zeros(12).Str("cv").U32(3);
    expected.F32(0).F32(0.5f).F32(1).F32(50).F32(50).F32(50);
    expected.U32(2).U32(0).U32(14).U32(10).U32(10).Zeros(12).Str("text").Str("hi");
    // 50 is the name (6), the segment count (4), records of 16 and 15 bytes and an attachment of
    // 9. The bit 0x8000 goes with the attachment; a segment clip without one is stored with 0.
    expected.U32(3).U32(0x8000).U32(50).U32(20).U32(10).Zeros(12).Str("sg").U32(2);
    expected.U32(0).U32(4).Str("AB").U8(1).U8(2).U32(4).U32(6).Str("C").U8(0).U8(0);
    expected.U32(3).U32(1).U8('z');
    const std::vector<unsigned char> bytes = Save(s.get());
    EXPECT_EQ(bytes, expected.bytes);
    ASSERT_EQ(bytes.size(), 273u);
}

TEST(SequenceFormat, RoundTripKeepsEverythingButTextAndSegmentFlags) {
    SequencerPtr saved = Sample();
    const std::vector<unsigned char> bytes = Save(saved.get());
    SequencerPtr s = NewSequencer();
    ASSERT_TRUE(Load(s.get(), bytes));
    EXPECT_EQ(s->GetLength(), 100u);
    ASSERT_NE(s->GetAttachment(), nullptr);
    EXPECT_EQ(s->GetAttachment()->GetKind(), 7);
    EXPECT_EQ(s->GetAttachment()->GetRefCount(), 1);
    ITrack* track = s->FindTrack("T");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetFlags(), 1);
    EXPECT_EQ(track->GetOwner(), s.get());
    IClip* curve = track->ClipAt(5);
    EXPECT_EQ(curve->GetFlags(), 16);
    EXPECT_FLOAT_EQ(curve->ValueAt(5), 0.5f);
    EXPECT_EQ(track->ClipAt(15)->GetFlags(), 0);
    EXPECT_STREQ(track->ClipAt(15)->GetText(), "hi");
    auto* segments = dynamic_cast<SegmentClip*>(track->ClipAt(25));
    ASSERT_NE(segments, nullptr);
    // The stored 0x8000 does not show up in the clip's flags, yet saving sets it again, as the
    // equal bytes at the end prove.
    EXPECT_EQ(segments->GetFlags(), 0);
    ASSERT_EQ(segments->Segments().size(), 2u);
    EXPECT_EQ(segments->Segments()[0].flagA, 1);
    EXPECT_EQ(segments->Segments()[0].flagB, 2);
    ASSERT_NE(segments->GetAttachment(), nullptr);
    EXPECT_EQ(segments->GetAttachment()->GetSize(), 1);
    EXPECT_EQ(Save(s.get()), bytes);
}

TEST(SequenceFormat, AFileAttachmentRefillsTheOneTheSequencerHas) {
    SequencerPtr s = NewSequencer();
    AttachmentBlock* own = AttachmentBlock::Create(9);
    s->SetAttachment(own);
    own->ReleaseAndDelete();
    ASSERT_TRUE(Load(s.get(), Save(Sample().get())));
    ASSERT_EQ(s->GetAttachment(), own);
    // The load refills the existing block instead of putting a new one in its place: the bytes
    // change, but the kind stays 9 although the file says 7.
    EXPECT_EQ(own->GetKind(), 9);
    EXPECT_EQ(own->GetRefCount(), 1);
    char bytes[2];
    ASSERT_EQ(own->GetSize(), 2);
    own->CopyData(bytes);
    EXPECT_EQ(std::string(bytes, 2), "AB");
}

TEST(SequenceFormat, DataLengthCountsFromTheHeaderOfTheStream) {
    SequencerPtr s = Sample();
    BufferStream stream;
    stream.Write("pad", 1, 3);
    ASSERT_TRUE(s->SaveToStream(&stream, nullptr, nullptr, nullptr));
    const auto& bytes = stream.Bytes();
    // The field lies 8 bytes into the header, which starts after 3 bytes of padding, so it is at
    // 11 to 14, low byte first.
    const std::uint32_t dataLength = bytes[11] | bytes[12] << 8 | bytes[13] << 16 | bytes[14] << 24;
    EXPECT_EQ(dataLength, bytes.size() - 3 - 32);
}

TEST(SequenceFormat, SavingOneTrackKeepsTheFullLength) {
    SequencerPtr s = Sample();
    s->InsertTrackAt(NewTrack("other", {NewCurve("x", 0, 5)}), 1);
    const std::vector<unsigned char> bytes = Save(s.get(), s->GetTrack(1));
    SequencerPtr loaded = NewSequencer();
    ASSERT_TRUE(Load(loaded.get(), bytes));
    EXPECT_EQ(loaded->GetTrackCount(), 1);
    EXPECT_NE(loaded->FindTrack("other"), nullptr);
    // The saved track's only clip ends at 5, so the 100 must come from the header.
    EXPECT_EQ(loaded->GetLength(), 100u);
}

TEST(SequenceFormat, RefusedVersionsChangeNothing) {
    for (std::uint32_t version : {0u, 4u}) {
        SequencerPtr s = Sample();
        FileBytes file;
        file.FileHeader(version, 7, 0);
        EXPECT_FALSE(Load(s.get(), file.bytes)) << version;
        EXPECT_EQ(s->GetTrackCount(), 1);
        EXPECT_EQ(s->GetLength(), 100u);
    }
    SequencerPtr s = Sample();
    FileBytes wrongMagic;
    // This is a full 32-byte header with a good version, so only its first number can cause the
    // refusal.
    wrongMagic.U32(0x46534D4E).U32(3).Zeros(24);
    EXPECT_FALSE(Load(s.get(), wrongMagic.bytes));
    EXPECT_EQ(s->GetTrackCount(), 1);
}

TEST(SequenceFormat, LongTrackNamesAreCutAndTheRestStillParses) {
    const std::string longName(100, 'n');
    FileBytes file;
    file.FileHeader(3, 50, 2);
    file.TrackHeader(1, 0).Str(longName);
    file.TrackHeader(1, 1).Str("second").ClipHeader(2, 0, 0, 20).Str("t").Str("said");
    SequencerPtr s = NewSequencer();
    ASSERT_TRUE(Load(s.get(), file.bytes));
    ASSERT_EQ(s->GetTrackCount(), 2);
    // Only 63 characters are kept, but all 100 must be taken from the stream, or the next track
    // header would be read from the middle of the name.
    EXPECT_EQ(std::string(s->GetTrack(0)->GetName()), longName.substr(0, 63));
    EXPECT_STREQ(s->GetTrack(1)->ClipAt(3)->GetText(), "said");
}

TEST(SequenceFormat, VersionTwoSegmentsHaveNoFlagBytesAndAreSavedWithThem) {
    FileBytes file;
    file.FileHeader(2, 10, 1);
    file.TrackHeader(1, 1).Str("t");
    file.ClipHeader(3, 0, 0, 10).Str("s").U32(2);
    file.U32(0).U32(4).Str("AA").U32(4).U32(6).Str("BBBBBB");
    SequencerPtr s = NewSequencer();
    ASSERT_TRUE(Load(s.get(), file.bytes));
    auto* clip = dynamic_cast<SegmentClip*>(s->GetTrack(0)->ClipAt(0));
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->Segments().size(), 2u);
    // Six characters in a segment of length 6 still come back as four, so the cut does not depend
    // on the segment's length.
    EXPECT_STREQ(clip->GetSegmentCode(1), "BBBB");
    EXPECT_EQ(clip->Segments()[1].start, 4);

    FileBytes resaved;
    // Names of 5 bytes, segment records of 16 and 18 bytes.
    resaved.U32(0x46534D4D).U32(3).U32(32 + 5 + 32 + 5 + 4 + 16 + 18).U32(10).U32(1).U32(0).Zeros(8);
    resaved.U32(1).U32(5 + 32 + 5 + 4 + 16 + 18).U32(1).U32(5).Zeros(16).Str("t");
    resaved.U32(3).U32(0).U32(5 + 4 + 16 + 18).U32(0).U32(10).Zeros(12).Str("s").U32(2);
    resaved.U32(0).U32(4).Str("AA").U8(0).U8(0).U32(4).U32(6).Str("BBBB").U8(0).U8(0);
    EXPECT_EQ(Save(s.get()), resaved.bytes);
}

TEST(SequenceFormat, VersionOneKeepsTheHeaderBlockAndRescalesSegments) {
    FileBytes file;
    file.FileHeader(1, 20, 1, 3).U8(9).U8(8).U8(7);
    file.TrackHeader(1, 1).Str("t");
    // In version 1 the length in which the segments were measured, here 10, stands before their
    // count. The clip lasts 5, so the boundaries 0, 3, 7 and 10 become 0, 1.5, 3.5 and 5 and round
    // to 0, 2, 4 and 5.
    file.ClipHeader(3, 0, 0, 5).Str("s").U32(10).U32(3);
    file.U32(0).U32(3).Str("A").U32(3).U32(4).Str("B").U32(7).U32(3).Str("C");
    SequencerPtr s = NewSequencer();
    ASSERT_TRUE(Load(s.get(), file.bytes));
    int size = 0;
    void* data = nullptr;
    ASSERT_TRUE(s->GetLegacyBlock(&size, &data));
    ASSERT_EQ(size, 3);
    EXPECT_EQ(static_cast<unsigned char*>(data)[2], 7);
    auto* clip = dynamic_cast<SegmentClip*>(s->GetTrack(0)->ClipAt(0));
    ASSERT_NE(clip, nullptr);
    std::vector<std::pair<int, int>> spans;
    for (const Segment& seg : clip->Segments()) spans.push_back({seg.start, seg.length});
    EXPECT_EQ(spans, (std::vector<std::pair<int, int>>{{0, 2}, {2, 2}, {4, 1}}));
    EXPECT_EQ(clip->GetDuration(), 5u);
    // A later file replaces the whole content, the block included.
    ASSERT_TRUE(Load(s.get(), Save(Sample().get())));
    EXPECT_FALSE(s->GetLegacyBlock(&size, &data));
}

TEST(SequenceFormat, ZeroTrackFilesEmptyAReplaceAndLeaveAMergeAlone) {
    FileBytes empty;
    empty.FileHeader(3, 30, 0);
    SequencerPtr s = Sample();
    ASSERT_TRUE(Load(s.get(), empty.bytes));
    EXPECT_EQ(s->GetTrackCount(), 0);
    EXPECT_EQ(s->GetLength(), 30u);

    SequencerPtr merged = Sample();
    // The anchor passed last makes this a merge, and the file's length of 30 does not replace the
    // longer 100.
    ASSERT_TRUE(Load(merged.get(), empty.bytes, merged->GetTrack(0)));
    EXPECT_EQ(merged->GetTrackCount(), 1);
    EXPECT_EQ(merged->GetLength(), 100u);
}

TEST(SequenceFormat, MergedTracksGoBeforeTheAnchorInReverseOrder) {
    SequencerPtr source = NewSequencer();
    for (const char* name : {"first", "second", "third"})
        source->InsertTrackAfter(NewTrack(name, {NewCurve(name, 0, 300)}), nullptr);
    const std::vector<unsigned char> bytes = Save(source.get());

    SequencerPtr s = NewSequencer();
    for (const char* name : {"x", "A", "y"}) s->InsertTrackAfter(NewTrack(name, {NewCurve(name, 0, 10)}), nullptr);
    ASSERT_TRUE(Load(s.get(), bytes, s->FindTrack("A")));
    std::vector<std::string> names;
    for (int i = 0; i < s->GetTrackCount(); ++i) names.push_back(s->GetTrack(i)->GetName());
    // Each loaded track goes right in front of the one loaded before it, so the file's order ends
    // up reversed ahead of A.
    EXPECT_EQ(names, (std::vector<std::string>{"x", "third", "second", "first", "A", "y"}));
    EXPECT_EQ(s->GetLength(), 300u);
    EXPECT_EQ(s->FindTrack("second")->GetOwner(), s.get());
}

TEST(SequenceFormat, AFailedMergeLeavesTheSequenceAsItWas) {
    std::vector<unsigned char> bytes = Save(Sample().get());
    // The byte cut off is the last one of the final clip's attachment, so the load fails only
    // after nearly everything has been read.
    bytes.resize(bytes.size() - 1);
    SequencerPtr s = NewSequencer();
    s->InsertTrackAt(NewTrack("keep", {NewCurve("k", 0, 10)}), 0);
    EXPECT_FALSE(Load(s.get(), bytes, s->GetTrack(0)));
    ASSERT_EQ(s->GetTrackCount(), 1);
    EXPECT_STREQ(s->GetTrack(0)->GetName(), "keep");
    EXPECT_EQ(s->GetLength(), 10u);
    // A failed replace leaves no tracks.
    EXPECT_FALSE(Load(s.get(), bytes));
    EXPECT_EQ(s->GetTrackCount(), 0);
}

TEST(SequenceFormat, EveryPrefixOfAFileFailsCleanly) {
    Testing::ErrorCapture errors;
    const std::vector<unsigned char> bytes = Save(Sample().get());
    for (std::size_t n = 1; n < bytes.size(); ++n) {
        // A fresh block of exactly n bytes, so a sanitizer sees any over-read.
        std::vector<unsigned char> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        SequencerPtr s = NewSequencer();
        EXPECT_FALSE(Load(s.get(), prefix)) << n;
    }
}

TEST(SequenceFormat, CountsBeyondTheStreamFailWithoutAllocating) {
    // Read as a signed 32-bit number this is -1. The files use it in turn as the number of tracks,
    // clips, points, name characters and segments, then as the size of the attachment and of the
    // version 1 block.
    const std::uint32_t huge = 0xFFFFFFFFu;
    std::vector<FileBytes> files(7);
    files[0].FileHeader(3, 1, huge);
    files[1].FileHeader(3, 1, 1).TrackHeader(1, huge).Str("t");
    files[2].FileHeader(3, 1, 1).TrackHeader(1, 1).Str("t").ClipHeader(1, 0, 0, 1).Str("c").U32(huge);
    files[3].FileHeader(3, 1, 1).TrackHeader(1, 1).U32(huge);
    files[4].FileHeader(3, 1, 1).TrackHeader(1, 1).Str("t").ClipHeader(3, 0, 0, 1).Str("s").U32(huge);
    files[5].FileHeader(3, 1, 0, 8).U32(1).U32(huge);
    files[6].FileHeader(1, 1, 0, huge);
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The zeros leave something to read after the count, so a load does not fail merely
        // because the data stops right there.
        files[i].Zeros(64);
        SequencerPtr s = NewSequencer();
        EXPECT_FALSE(Load(s.get(), files[i].bytes)) << i;
    }
}

TEST(SequenceFormat, ClipsOfTheSameStartReplaceEachOtherAndHooksSeeEachClip) {
    FileBytes file;
    file.FileHeader(3, 10, 1).TrackHeader(1, 2).Str("t");
    file.ClipHeader(2, 0, 0, 5).Str("a").Str("one");
    file.ClipHeader(2, 0, 0, 8).Str("b").Str("two");
    SequencerPtr s = NewSequencer();
    std::vector<std::string> seen;
    ASSERT_TRUE(s->LoadFromMemory(nullptr, file.bytes.data(), static_cast<int>(file.bytes.size()),
                                  [](IClip* clip, void* user, int phase) {
                                      static_cast<std::vector<std::string>*>(user)->push_back(
                                          clip->GetText() + std::to_string(phase));
                                      return 0;
                                  },
                                  &seen));
    // The text is already there when the hook runs, so each clip has been read by then. The first
    // clip is reported too, although the second has the same start and takes its place in the
    // track.
    EXPECT_EQ(seen, (std::vector<std::string>{"one0", "two0"}));
    ASSERT_EQ(s->GetTrack(0)->GetClipCount(), 1);
    EXPECT_STREQ(s->GetTrack(0)->ClipAt(7)->GetText(), "two");
}

TEST(SequenceFormat, ASaveHookMayWriteClipsItself) {
    SequencerPtr s = Sample();
    struct Log {
        IDataStream* stream;
        std::vector<int> phases;
    };
    BufferStream stream;
    Log log{&stream, {}};
    ASSERT_TRUE(s->SaveToStream(&stream, nullptr, [](IClip* clip, void* user, int phase) {
        auto* l = static_cast<Log*>(user);
        l->phases.push_back(phase);
        // Returning 1 in phase 0 tells the saver that the hook has written the clip. The saver
        // must then leave out its own write, or the stream would hold the clip twice, but it still
        // makes the phase 1 call.
        return phase == 0 && clip->Write(l->stream, nullptr, nullptr) ? 1 : 0;
    }, &log));
    EXPECT_EQ(log.phases, (std::vector<int>{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(stream.Bytes(), Save(s.get()));
}

TEST(SequenceFormat, SavesReportEveryFailedWrite) {
    SequencerPtr s = Sample();
    const std::size_t size = Save(s.get()).size();
    // Each limit below the full size stops the save at a different place, and a write that fails
    // at any of them must reach the return value.
    for (std::size_t limit = 0; limit < size; ++limit) {
        BufferStream stream;
        stream.LimitWrites(limit);
        EXPECT_FALSE(s->SaveToStream(&stream, nullptr, nullptr, nullptr)) << limit;
    }
    // A curve without points cannot be stored.
    IClip* empty = CreateClip(CurveClipKind, "empty");
    empty->SetStart(50);
    empty->SetDuration(5);
    ASSERT_TRUE(s->GetTrack(0)->AddClip(empty));
    BufferStream stream;
    EXPECT_FALSE(s->SaveToStream(&stream, nullptr, nullptr, nullptr));
}

TEST(SequenceFormat, FilesAreReplacedOnlyBySavesThatSucceed) {
    Testing::ScratchFolder folder;
    const std::string path = folder / "a.seq";
    SequencerPtr s = Sample();
    ASSERT_TRUE(s->SaveToFile(path.c_str(), nullptr, nullptr, nullptr));
    const std::string first = folder.ReadFile("a.seq");
    EXPECT_EQ(first.size(), 273u);

    IClip* empty = CreateClip(CurveClipKind, "empty");
    empty->SetStart(50);
    empty->SetDuration(5);
    ASSERT_TRUE(s->GetTrack(0)->AddClip(empty));
    // The curve without points makes this save fail when the target already exists. The old bytes
    // must remain, and no other file may be left in the folder.
    EXPECT_FALSE(s->SaveToFile(path.c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ(folder.ReadFile("a.seq"), first);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.seq"});

    SequencerPtr loaded = NewSequencer();
    ASSERT_TRUE(loaded->LoadFile(path.c_str()));
    EXPECT_EQ(loaded->GetTrack(0)->GetClipCount(), 3);
    EXPECT_FALSE(loaded->LoadFile((folder / "missing.seq").c_str()));
    // A file that cannot be opened leaves the loaded content in place, unlike one that turns out
    // to be cut short.
    EXPECT_EQ(loaded->GetTrackCount(), 1);
    EXPECT_FALSE(s->SaveToFile((folder / (std::string("none") + Platform::kPathSeparator + "b.seq")).c_str(), nullptr, nullptr, nullptr));
}

TEST(SequenceFormat, LoadsOnTwoThreadsKeepTheirOwnVersions) {
    // Segments of a version 2 file have no flag bytes, those of version 3
    // have them: a load that read the other's version would fail.
    FileBytes v2, v3;
    for (FileBytes* f : {&v2, &v3}) {
        const bool three = f == &v3;
        f->FileHeader(three ? 3 : 2, 10, 1).TrackHeader(1, 1).Str("t");
        f->ClipHeader(3, 0, 0, 10).Str("s").U32(2);
        f->U32(0).U32(5).Str("A");
        if (three) f->U8(1).U8(1);
        f->U32(5).U32(5).Str("B");
        if (three) f->U8(1).U8(1);
    }
    const auto run = [](const std::vector<unsigned char>* bytes, int* failures) {
        for (int i = 0; i < 2000; ++i) {
            SequencerPtr s = NewSequencer();
            // The || stops at a failed load, so the track is looked at only after a load that
            // succeeded.
            if (!Load(s.get(), *bytes) || s->GetTrack(0)->GetClipCount() != 1) ++*failures;
        }
    };
    int failures2 = 0, failures3 = 0;
    // Each thread counts failures in a variable of its own, which is read only after both joins,
    // so no lock is needed.
    std::thread a(run, &v2.bytes, &failures2);
    std::thread b(run, &v3.bytes, &failures3);
    a.join();
    b.join();
    EXPECT_EQ(failures2, 0);
    EXPECT_EQ(failures3, 0);
}

}  // namespace
}  // namespace Tavora
