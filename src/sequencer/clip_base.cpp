/*
 * Implements what clips have in common: changing the span, holding an attachment, copying,
 * destroying and writing the file record. An owning track files clips by start, so the setters
 * change the fields, ask the track to re-file the clip and put the old values back when it
 * refuses. Kind-specific work goes through the virtual CopyContent, WriteBody and ReleaseContent.
 * Clone and Write run inside Guard, while Copy lets std::bad_alloc through.
 */
#include "sequencer/clip_base.h"

#include "sequencer/attachment_slot.h"
#include "sequencer/clip_factory.h"
#include "sequencer/sequence_output.h"
#include "sequencer/track_impl.h"

namespace Tavora {

// Destroy has already cleared the slot when it deletes the clip; this covers deletion by another
// way.
template <class Interface>
ClipBase<Interface>::~ClipBase() {
    if (attachment_ != nullptr) attachment_->ReleaseAndDelete();
}

template <class Interface>
Track* ClipBase<Interface>::OwnerTrack() {
    return owner_ != nullptr ? dynamic_cast<Track*>(owner_) : nullptr;
}

// A track keeps each clip under its start and refuses a start another clip
// already has; the clip then keeps its old span so that it and its entry
// still agree.
template <class Interface>
void ClipBase<Interface>::SetStart(std::uint32_t t) {
    if (t == start_) return;
    const std::uint32_t old = start_;
    start_ = t;
    if (Track* track = OwnerTrack()) {
        if (!track->MoveClip(this, static_cast<std::int32_t>(t), static_cast<std::int32_t>(old))) {
            start_ = old;
            return;
        }
        // The duration is unchanged, so the end moved with the start and may now lie beyond the
        // track's length.
        track->ExtendLength(static_cast<std::int32_t>(GetEnd()));
    }
}

template <class Interface>
void ClipBase<Interface>::SetEnd(std::uint32_t t) {
    Track* track = OwnerTrack();
    if (t >= start_) {
        duration_ = t - start_;
    } else {
        // An end before the start turns the span round: with start 100, t = 40 gives start 40 and
        // duration 60, so the old start becomes the end.
        const std::uint32_t oldStart = start_;
        const std::uint32_t oldDuration = duration_;
        start_ = t;
        duration_ = oldStart - t;
        if (track != nullptr &&
            !track->MoveClip(this, static_cast<std::int32_t>(t), static_cast<std::int32_t>(oldStart))) {
            start_ = oldStart;
            duration_ = oldDuration;
            return;
        }
    }
    if (track != nullptr) track->ExtendLength(static_cast<std::int32_t>(GetEnd()));
}

template <class Interface>
void ClipBase<Interface>::SetDuration(std::uint32_t d) {
    duration_ = d;
    if (Track* track = OwnerTrack()) track->ExtendLength(static_cast<std::int32_t>(GetEnd()));
}

// Start and duration change together and are restored together if the track refuses. Unlike
// SetStart and SetEnd, this does not call ExtendLength.
template <class Interface>
void ClipBase<Interface>::SetSpan(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t oldStart = start_;
    const std::uint32_t oldDuration = duration_;
    duration_ = b - a;
    start_ = a;
    Track* track = OwnerTrack();
    if (track != nullptr &&
        !track->RekeyClip(this, static_cast<std::int32_t>(a), static_cast<std::int32_t>(oldStart))) {
        start_ = oldStart;
        duration_ = oldDuration;
    }
}

template <class Interface>
void ClipBase<Interface>::SetSpanRaw(std::uint32_t start, std::uint32_t duration) {
    start_ = start;
    duration_ = duration;
    if (Track* track = OwnerTrack()) track->SpansChanged();
}

template <class Interface>
void ClipBase<Interface>::SetAttachment(Attachment* a) {
    ReplaceAttachment(attachment_, a);
}

// Bit 0 of flags asks for deletion; without it the clip is emptied but the object remains.
// ReleaseContent has to be called here, because in the base destructor the derived part is already
// gone. After a deletion the returned pointer must not be used.
template <class Interface>
IClip* ClipBase<Interface>::Destroy(int flags) {
    ReleaseContent();
    name_.Set(nullptr);
    SetAttachment(nullptr);
    if (flags & 1) delete this;
    return this;
}

// A copy that runs out of memory part-way is no copy: null.
template <class Interface>
IClip* ClipBase<Interface>::Clone() {
    return Guard(nullptr, [&]() -> IClip* {
        IClip* copy = CreateClip(kind_, name_.Get());
        if (copy == nullptr) return nullptr;
        try {
            // The cast holds because the same kind number yields the same class. The name was
            // given to CreateClip since Copy does not carry it over.
            static_cast<ClipBase*>(copy)->Copy(this);
        } catch (...) {
            copy->Release();
            throw;
        }
        return copy;
    });
}

template <class Interface>
void ClipBase<Interface>::CopyFrom(IClip* source) {
    Guard([&] { Copy(source); });
}

// Reads the source through its interface. Name, kind and owner stay this clip's own.
template <class Interface>
void ClipBase<Interface>::Copy(IClip* source) {
    if (source == nullptr || source == this) return;
    flags_ = source->GetFlags();
    start_ = source->GetStart();
    duration_ = source->GetDuration();
    userData_ = source->GetUserData();
    CopyAttachment(attachment_, source->GetAttachment());
    CopyContent(source);
    // The span may have changed under the owner's entry.
    if (Track* track = OwnerTrack()) track->SpansChanged();
}

template <class Interface>
bool ClipBase<Interface>::Write(IDataStream* stream, ClipHook hook, void* user) {
    return Guard(false, [&] { return WriteRecord(stream, hook, user); });
}

template <class Interface>
bool ClipBase<Interface>::WriteRecord(IDataStream* stream, ClipHook, void*) {
    if (stream == nullptr || !CanWrite()) return false;
    RecordWriter record(stream);
    if (!record.Ok() || !WriteString(stream, name_.Get()) || !WriteBody(stream)) return false;
    if (attachment_ != nullptr && !WriteAttachment(stream, attachment_)) return false;
    // The header comes last: it holds the body's size, known once name, body and attachment are
    // written, and that size must fit 32 bits.
    const std::int64_t size = record.BodySize();
    if (size < 0 || size > UINT32_MAX) return false;
    // The bit follows the attachment actually held, not the flags in memory: 0x8001 without an
    // attachment is saved as 0x0001.
    std::int32_t flags = SavedFlags() & ~kAttachmentFlag;
    if (attachment_ != nullptr) flags |= kAttachmentFlag;
    const std::uint32_t header[8] = {static_cast<std::uint32_t>(kind_), static_cast<std::uint32_t>(flags),
                                     static_cast<std::uint32_t>(size), start_, duration_, 0, 0, 0};
    return record.Finish(header);
}

// The member definitions are in this file alone, so the two instantiations the header declares
// extern must be made here, after them.
template class ClipBase<IClip>;
template class ClipBase<ISegmentClip>;

bool IsLibraryClip(IClip* clip) {
    return dynamic_cast<ClipBase<IClip>*>(clip) != nullptr || dynamic_cast<ClipBase<ISegmentClip>*>(clip) != nullptr;
}

}  // namespace Tavora
