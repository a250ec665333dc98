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

constexpr std::size_t kMaxName = 63;
// The smallest records: a clip header and an empty name; a segment of a
// version 1 or 2 file (start, length, empty code).
constexpr std::uint64_t kMinClipRecord = 36;
constexpr std::uint64_t kMinSegmentRecord = 12;
constexpr std::uint32_t kMaxAttachment = 0x7FFFFFFFu;

// Segments of version 3 and later carry two flag bytes after the code.
bool ReadSegment(SequenceInput& in, Segment& segment) {
    std::uint32_t start = 0, length = 0;
    std::string code;
    if (!in.U32(start, "segment start") || !in.U32(length, "segment length") ||
        !in.String(code, "segment code", 4))
        return false;
    segment.start = static_cast<std::int32_t>(start);
    segment.length = static_cast<std::int32_t>(length);
    segment.SetCode(code.c_str());
    if (in.Version() >= 3) return in.U8(segment.flagA, "segment flags") && in.U8(segment.flagB, "segment flags");
    return true;
}

// Ends a clip or a track the reader has not handed on.
struct ClipDeleter {
    template <class T>
    void operator()(T* object) const {
        object->Release();
    }
};
using ClipPtr = std::unique_ptr<IClip, ClipDeleter>;

bool OutOfMemory(SequenceInput& in) { return in.Fail("memory exhausted while reading the file", in.Offset()); }

bool ReadCurveBody(SequenceInput& in, ClipPtr& clip) {
    std::string name;
    std::uint32_t n = 0;
    if (!in.String(name, "clip name", kMaxName)) return false;
    const std::uint64_t countAt = in.Offset();
    if (!in.U32(n, "curve point count") || !in.Room(n, 8, "curve points", countAt)) return false;
    std::vector<float> xs, ys;
    if (!in.Floats(xs, n, "curve times") || !in.Floats(ys, n, "curve values")) return false;
    auto* curve = static_cast<CurveClip*>(CreateClip(CurveClipKind, name.c_str()));
    clip.reset(curve);
    if (curve == nullptr) return OutOfMemory(in);
    curve->LoadPoints(static_cast<int>(n), xs.data(), ys.data());
    return true;
}

bool ReadTextBody(SequenceInput& in, ClipPtr& clip) {
    std::string name, text;
    if (!in.String(name, "clip name") || !in.String(text, "clip text")) return false;
    clip.reset(CreateClip(TextClipKind, name.c_str()));
    if (!clip) return OutOfMemory(in);
    clip->SetText(text.c_str());
    return clip->GetText() != nullptr || OutOfMemory(in);  // null: no memory for the text
}

bool ReadSegmentBody(SequenceInput& in, ClipPtr& clip, std::uint32_t& oldDuration) {
    std::string name;
    if (!in.String(name, "clip name")) return false;
    if (in.Version() == 1 && !in.U32(oldDuration, "stored duration")) return false;
    std::uint32_t count = 0;
    const std::uint64_t countAt = in.Offset();
    if (!in.U32(count, "segment count") || !in.Room(count, kMinSegmentRecord, "segments", countAt)) return false;
    clip.reset(CreateClip(SegmentClipKind, name.c_str()));
    if (!clip) return OutOfMemory(in);
    for (std::uint32_t i = 0; i < count; ++i) {
        Segment s;
        if (!ReadSegment(in, s)) return false;
        if (!clip->AddSegment(s.code, s.start, s.length, s.flagA, s.flagB)) return false;
    }
    return true;
}

}  // namespace

bool ReadSequenceHeader(SequenceInput& in, SequenceHeader& header) {
    std::uint32_t words[8];
    if (!in.Words(words, "file header")) return false;
    header = {words[0], words[1], words[2], words[3], words[4], words[5]};
    if (header.magic != kSequenceMagic) return in.Fail("not a sequence file (unknown magic)", 0);
    if (header.version == 0 || header.version > kSequenceVersion)
        return in.Fail("sequence file version " + std::to_string(header.version) + " cannot be read", 4);
    in.SetVersion(header.version);
    return true;
}

// The bytes grow as they arrive, so a size the stream cannot back costs no
// more memory than the stream delivered.
Attachment* ReadAttachmentRecord(SequenceInput& in) {
    std::uint32_t kind = 0, size = 0;
    if (!in.U32(kind, "attachment kind")) return nullptr;
    const std::uint64_t sizeAt = in.Offset();
    if (!in.U32(size, "attachment size")) return nullptr;
    if (size > kMaxAttachment) {
        in.Fail("attachment size " + std::to_string(size) + " exceeds 2 GiB", sizeAt);
        return nullptr;
    }
    if (!in.Room(size, 1, "an attachment", sizeAt)) return nullptr;
    std::vector<unsigned char> bytes;
    if (!in.Block(bytes, size, "attachment bytes")) return nullptr;
    AttachmentBlock* attachment = AttachmentBlock::Create(static_cast<int>(kind));
    if (attachment == nullptr) {
        OutOfMemory(in);
        return nullptr;
    }
    if (!attachment->SetData(bytes.data(), static_cast<int>(size))) {
        attachment->ReleaseAndDelete();
        OutOfMemory(in);
        return nullptr;
    }
    return attachment;
}

IClip* ReadClipRecord(SequenceInput& in, ClipHook hook, void* user) {
    const std::uint64_t at = in.Offset();
    std::uint32_t header[8];
    if (!in.Words(header, "clip header")) return nullptr;
    const std::uint32_t kind = header[0];
    const std::uint32_t flags = header[1];
    ClipPtr clip;
    std::uint32_t oldDuration = 0;
    bool ok = false;
    switch (kind) {
        case CurveClipKind: ok = ReadCurveBody(in, clip); break;
        case TextClipKind: ok = ReadTextBody(in, clip); break;
        case SegmentClipKind: ok = ReadSegmentBody(in, clip, oldDuration); break;
        default: in.Fail("clip kind " + std::to_string(kind) + " is none of curve (1), text (2) and segments (3)", at);
    }
    if (!ok) return nullptr;
    const std::uint32_t start = header[3];
    const std::uint32_t duration = header[4];
    clip->SetFlags(static_cast<std::int32_t>(flags & ~static_cast<std::uint32_t>(kAttachmentFlag)));
    if (kind == SegmentClipKind)
        static_cast<SegmentClip*>(clip.get())->SetSpanRaw(start, duration);
    else
        static_cast<ClipBase<IClip>*>(clip.get())->SetSpanRaw(start, duration);
    if (flags & kAttachmentFlag) {
        Attachment* attachment = ReadAttachmentRecord(in);
        if (attachment == nullptr) return nullptr;
        clip->SetAttachment(attachment);
        attachment->ReleaseAndDelete();
    }
    if (kind == SegmentClipKind && in.Version() == 1 && duration != oldDuration)
        static_cast<SegmentClip*>(clip.get())
            ->Rescale(static_cast<std::int32_t>(duration), static_cast<std::int32_t>(oldDuration));
    if (hook != nullptr) hook(clip.get(), user, 0);
    return clip.release();
}

Track* ReadTrackRecord(SequenceInput& in, ClipHook hook, void* user) {
    const std::uint64_t at = in.Offset();
    std::uint32_t header[8];
    std::string name;
    if (!in.Words(header, "track header") || !in.String(name, "track name", kMaxName)) return nullptr;
    const std::uint32_t flags = header[0];
    const std::uint32_t count = header[2];
    if (!in.Room(count, kMinClipRecord, "clips", at + 8)) return nullptr;
    std::unique_ptr<Track, ClipDeleter> track(Track::Create());
    if (track == nullptr) {
        OutOfMemory(in);
        return nullptr;
    }
    track->SetName(name.c_str());
    if (track->GetName() == nullptr) {  // no memory for the name
        OutOfMemory(in);
        return nullptr;
    }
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
        track->PutClip(clip.get());
        clip.release();
    }
    return track.release();
}

}  // namespace Tavora
