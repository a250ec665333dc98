/*
 * Rebuilds attachments, clips and tracks from the input, taking fields strictly in file order.
 * ReadTrackRecord calls ReadClipRecord for each clip, which picks a body reader by kind and then
 * applies the header's flags and span. The input's version must be set before clips are read,
 * since the segment layout depends on it. Objects under construction sit in smart pointers, so an
 * early return releases them.
 */
#include "sequencer/sequence_reader.h"

#include <memory>
#include <string>
#include <vector>

#include "core/attachment_block.h"
#include "sequencer/clip_factory.h"
#include "sequencer/curve_clip.h"
#include "sequencer/segment_clip.h"

namespace Tavora {

namespace {

// Passed as the limit for track and curve clip names; text and segment clip names are read without
// one.
constexpr std::size_t kMaxName = 63;
// The smallest records: a clip header and an empty name; a segment of a
// version 1 or 2 file (start, length, empty code).
constexpr std::uint64_t kMinClipRecord = 36;
constexpr std::uint64_t kMinSegmentRecord = 12;

// A record header in one read.
bool ReadWords(SequenceInput& in, std::uint32_t (&words)[8]) {
    unsigned char b[32];
    if (!in.ReadBytes(b, sizeof b)) return false;
    for (int i = 0; i < 8; ++i) words[i] = DecodeU32(b + 4 * i);
    return true;
}

// Segments of version 3 and later carry two flag bytes after the code.
bool ReadSegment(SequenceInput& in, Segment& segment) {
    // Read unsigned and then cast, so a stored 0xFFFFFFFF becomes -1. In files before version 3
    // the flags keep their default of 0.
    std::uint32_t start, length;
    std::string code;
    if (!in.ReadU32(start) || !in.ReadU32(length) || !in.ReadString(code, 4)) return false;
    segment.start = static_cast<std::int32_t>(start);
    segment.length = static_cast<std::int32_t>(length);
    segment.SetCode(code.c_str());
    if (in.Version() >= 3) return in.ReadU8(segment.flagA) && in.ReadU8(segment.flagB);
    return true;
}

// Ends a clip or a track the reader has not handed on.
struct ClipDeleter {
    // A template because it serves both IClip and Track. unique_ptr does not call its deleter for
    // null, so object needs no check.
    template <class T>
    void operator()(T* object) const {
        object->Release();
    }
};
using ClipPtr = std::unique_ptr<IClip, ClipDeleter>;

bool ReadCurveBody(SequenceInput& in, ClipPtr& clip) {
    std::string name;
    std::uint32_t n;
    // A point takes 8 bytes, a float x and a float y, with all the xs stored before the ys. The
    // 8ull keeps the product in 64 bits: n = 0x20000000 asks for 4294967296 bytes instead of 0.
    if (!in.ReadString(name, kMaxName) || !in.ReadU32(n) || !in.CanHold(8ull * n)) return false;
    std::vector<float> xs, ys;
    if (!in.ReadFloats(xs, n) || !in.ReadFloats(ys, n)) return false;
    auto* curve = static_cast<CurveClip*>(CreateClip(CurveClipKind, name.c_str()));
    clip.reset(curve);
    if (curve == nullptr) return false;
    curve->LoadPoints(static_cast<int>(n), xs.data(), ys.data());
    return true;
}

bool ReadTextBody(SequenceInput& in, ClipPtr& clip) {
    std::string name, text;
    if (!in.ReadString(name) || !in.ReadString(text)) return false;
    clip.reset(CreateClip(TextClipKind, name.c_str()));
    if (!clip) return false;
    clip->SetText(text.c_str());
    return clip->GetText() != nullptr;  // null: no memory for the text
}

bool ReadSegmentBody(SequenceInput& in, ClipPtr& clip, std::uint32_t& oldDuration) {
    std::string name;
    if (!in.ReadString(name)) return false;
    // Version 1 has an extra duration between the name and the segment count. ReadClipRecord
    // compares it with the header's duration to decide whether to rescale.
    if (in.Version() == 1 && !in.ReadU32(oldDuration)) return false;
    std::uint32_t count;
    if (!in.ReadU32(count) || !in.CanHold(kMinSegmentRecord * count)) return false;
    clip.reset(CreateClip(SegmentClipKind, name.c_str()));
    if (!clip) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        Segment s;
        if (!ReadSegment(in, s)) return false;
        // One refused segment fails the whole record; the caller's ClipPtr then releases the clip
        // with the segments already added.
        if (!clip->AddSegment(s.code, s.start, s.length, s.flagA, s.flagB)) return false;
    }
    return true;
}

}  // namespace

// Copies the first six words and drops the last two. Magic and version are not judged here:
// ReadFile checks them and then calls SetVersion.
bool ReadSequenceHeader(SequenceInput& in, SequenceHeader& header) {
    std::uint32_t words[8];
    if (!ReadWords(in, words)) return false;
    header = {words[0], words[1], words[2], words[3], words[4], words[5]};
    return true;
}

Attachment* ReadAttachmentRecord(SequenceInput& in) {
    std::uint32_t kind, size;
    // The size is limited to what an int can hold because SetData takes an int, and it is checked
    // before the buffer is allocated.
    if (!in.ReadU32(kind) || !in.ReadU32(size) || size > 0x7FFFFFFFu || !in.CanHold(size)) return nullptr;
    std::vector<unsigned char> bytes(size);
    if (!in.ReadBytes(bytes.data(), size)) return nullptr;
    AttachmentBlock* attachment = AttachmentBlock::Create(static_cast<int>(kind));
    if (attachment == nullptr) return nullptr;
    if (!attachment->SetData(bytes.data(), static_cast<int>(size))) {
        attachment->ReleaseAndDelete();
        return nullptr;
    }
    return attachment;
}

// Uses header words 0 (kind), 1 (flags), 3 (start) and 4 (duration). An unknown kind fails, as
// nothing here tells how long its body is.
IClip* ReadClipRecord(SequenceInput& in, ClipHook hook, void* user) {
    std::uint32_t header[8];
    if (!ReadWords(in, header)) return nullptr;
    const std::uint32_t kind = header[0];
    const std::uint32_t flags = header[1];
    ClipPtr clip;
    std::uint32_t oldDuration = 0;
    bool ok = false;
    switch (kind) {
        case CurveClipKind: ok = ReadCurveBody(in, clip); break;
        case TextClipKind: ok = ReadTextBody(in, clip); break;
        case SegmentClipKind: ok = ReadSegmentBody(in, clip, oldDuration); break;
        default: return nullptr;
    }
    if (!ok) return nullptr;
    const std::uint32_t start = header[3];
    const std::uint32_t duration = header[4];
    // The attachment bit is masked out of the clip's flags; below it decides whether an attachment
    // record follows the body.
    clip->SetFlags(static_cast<std::int32_t>(flags & ~static_cast<std::uint32_t>(kAttachmentFlag)));
    // SegmentClip derives from ClipBase<ISegmentClip>, a different class from ClipBase<IClip>, so
    // one cast cannot serve both cases.
    if (kind == SegmentClipKind)
        static_cast<SegmentClip*>(clip.get())->SetSpanRaw(start, duration);
    else
        static_cast<ClipBase<IClip>*>(clip.get())->SetSpanRaw(start, duration);
    if (flags & kAttachmentFlag) {
        Attachment* attachment = ReadAttachmentRecord(in);
        if (attachment == nullptr) return nullptr;
        clip->SetAttachment(attachment);
        // Gives up the reference that ReadAttachmentRecord handed to this function.
        attachment->ReleaseAndDelete();
    }
    // Only version 1 segments can be laid out for another duration. With 200 in the header and 100
    // in the body this calls Rescale(200, 100); equal values leave the segments alone.
    if (kind == SegmentClipKind && in.Version() == 1 && duration != oldDuration)
        static_cast<SegmentClip*>(clip.get())
            ->Rescale(static_cast<std::int32_t>(duration), static_cast<std::int32_t>(oldDuration));
    // The clip is complete here but not yet in a track. If a later record fails, a clip whose hook
    // has already run is still released.
    if (hook != nullptr) hook(clip.get(), user, 0);
    return clip.release();
}

Track* ReadTrackRecord(SequenceInput& in, ClipHook hook, void* user) {
    std::uint32_t header[8];
    std::string name;
    if (!ReadWords(in, header) || !in.ReadString(name, kMaxName)) return nullptr;
    const std::uint32_t flags = header[0];
    const std::uint32_t count = header[2];
    // Checked before the track is created: 3 clips need at least 108 bytes. The constant is
    // 64-bit, so the product cannot wrap.
    if (!in.CanHold(kMinClipRecord * count)) return nullptr;
    std::unique_ptr<Track, ClipDeleter> track(Track::Create());
    if (track == nullptr) return nullptr;
    track->SetName(name.c_str());
    if (track->GetName() == nullptr) return nullptr;  // no memory for the name
    if (flags & kAttachmentFlag) {
        Attachment* attachment = ReadAttachmentRecord(in);
        if (attachment == nullptr) return nullptr;
        track->SetAttachment(attachment);
        attachment->ReleaseAndDelete();
    }
    track->SetFlags(static_cast<std::int32_t>(flags & ~static_cast<std::uint32_t>(kAttachmentFlag)));
    for (std::uint32_t i = 0; i < count; ++i) {
        ClipPtr clip(ReadClipRecord(in, hook, user));
        if (clip == nullptr) return nullptr;
        // The ClipPtr lets go only after PutClip has returned, so the clip has an owner
        // throughout.
        track->PutClip(clip.get());
        clip.release();
    }
    return track.release();
}

}  // namespace Tavora
