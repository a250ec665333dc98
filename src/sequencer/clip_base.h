// What the three kinds of clips share: flags, span, name, user data,
// attachment and owner, and the record layout of the sequence file. The base
// is a template over the interface so that the segment clip can implement
// ISegmentClip while sharing the same code.
#pragma once

#include <cstdint>

#include "core/boundary.h"
#include "sequencer/owned_string.h"
#include "tavora/clip.h"

namespace Tavora {

class Track;

// Flag bit 15 marks an attachment record in the file; it never stays set in
// memory after a read.
inline constexpr std::int32_t kAttachmentFlag = 0x8000;

template <class Interface>
class ClipBase : public Interface {
public:
    void Release() override { Destroy(1); }
    std::int32_t GetKind() override { return kind_; }
    void SetFlags(std::int32_t flags) override { flags_ = flags; }
    std::int32_t GetFlags() override { return flags_; }
    void SetName(const char* name) override { Guard([&] { name_.Set(name); }); }
    const char* GetName() override { return name_.Get(); }
    void SetStart(std::uint32_t t) override;
    std::uint32_t GetStart() override { return start_; }
    void SetEnd(std::uint32_t t) override;
    std::uint32_t GetEnd() override { return start_ + duration_; }
    void SetDuration(std::uint32_t d) override;
    std::uint32_t GetDuration() override { return duration_; }
    void SetUserData(std::int32_t v) override { userData_ = v; }
    std::int32_t GetUserData() override { return userData_; }
    void SetAttachment(Attachment* a) override;
    Attachment* GetAttachment() override { return attachment_; }
    void SetBoundItem(IMMItem*) override {}
    IMMItem* GetBoundItem() override { return nullptr; }
    float ValueAt(std::uint32_t) override { return 0.0f; }
    float ValueAtPosition(float) override { return 0.0f; }
    bool Overlaps(std::uint32_t a, std::uint32_t b) override { return start_ <= b && GetEnd() > a; }
    const char* GetText() override { return nullptr; }
    void SetText(const char*) override {}
    bool AddSegment(const char*, std::int32_t, std::int32_t, std::uint8_t, std::uint8_t) override { return false; }
    bool ClearSegments() override { return false; }
    void SetSpan(std::uint32_t a, std::uint32_t b) override;
    bool SetPoints(int, const float*, const float*) override { return false; }
    int GetPoints(float*, float*) override { return 0; }
    void SetOwner(ITrack* track) override { owner_ = track; }
    ITrack* GetOwner() override { return owner_; }
    IClip* Destroy(int flags) override;
    IClip* Clone() override;
    void CopyFrom(IClip* source) override;
    void Bind(IMMTree*) override {}
    bool Write(IDataStream* stream, ClipHook hook, void* user) override;

    // Sets the span without re-filing the clip or lengthening anything: for
    // the file reader, which files the clip itself, and for segment edits.
    void SetSpanRaw(std::uint32_t start, std::uint32_t duration);
    // CopyFrom, throwing std::bad_alloc when memory runs out.
    void Copy(IClip* source);

protected:
    explicit ClipBase(std::int32_t kind) : kind_(kind) {}
    virtual ~ClipBase();

    // The kind's part of CopyFrom, of the record body (after the name) and
    // of Destroy; the flags the record keeps besides the attachment bit.
    virtual void CopyContent(IClip* source) = 0;
    virtual bool WriteBody(IDataStream* stream) = 0;
    virtual void ReleaseContent() = 0;
    virtual std::int32_t SavedFlags() { return 0; }
    // False when the clip cannot be stored.
    virtual bool CanWrite() { return true; }

private:
    // The owner when it is a track of this library: only those can re-file
    // a clip whose span changes.
    Track* OwnerTrack();
    bool WriteRecord(IDataStream* stream, ClipHook hook, void* user);

    std::int32_t kind_;
    std::int32_t flags_ = 0;
    std::uint32_t start_ = 0;
    std::uint32_t duration_ = 0;
    OwnedString name_;
    std::int32_t userData_ = 0;
    Attachment* attachment_ = nullptr;
    ITrack* owner_ = nullptr;
};

// True for the clips this library makes: the only ones a track takes, since
// a track must hear of every change to its clips' spans.
bool IsLibraryClip(IClip* clip);

extern template class ClipBase<IClip>;
extern template class ClipBase<ISegmentClip>;

}  // namespace Tavora
