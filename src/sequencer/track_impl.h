// The library's track: clips in an ordered map keyed by their start.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/boundary.h"
#include "sequencer/owned_string.h"
#include "tavora/track.h"

namespace Tavora {

class IMMTree;

class Track final : public ITrack {
public:
    // An empty, enabled track without a name; null when memory runs out.
    static Track* Create();

    void Release() override { Destroy(1); }
    std::int32_t GetStart() override;
    std::int32_t GetEnd() override;
    void SetName(const char* name) override { Guard([&] { name_.Set(name); }); }
    const char* GetName() override { return name_.Get(); }
    void SetFlags(std::int32_t flags) override { flags_ = flags; }
    std::int32_t GetFlags() override { return flags_; }
    void SetUserData(std::int32_t v) override { userData_ = v; }
    std::int32_t GetUserData() override { return userData_; }
    void SetAttachment(Attachment* a) override;
    Attachment* GetAttachment() override { return attachment_; }
    bool GetRange(std::int32_t* start, std::int32_t* end) override;
    void Clear() override;
    int GetClipCount() override { return static_cast<int>(clips_.size()); }
    bool IsRangeFree(std::uint32_t a, std::uint32_t b) override;
    bool AddFrom(void* object, std::int32_t a, std::int32_t b) override;
    bool GetGapAt(std::int32_t t, std::int32_t* from, std::int32_t* to) override;
    bool AddClip(IClip* clip) override;
    bool RemoveClip(IClip* clip) override;
    IClip* ClipBefore(std::int32_t t) override;
    IClip* PreviousClip(IClip* clip) override;
    IClip* ClipAfter(std::int32_t t) override;
    IClip* NextClip(IClip* clip) override;
    void SetOwner(ISequencer* owner) override { owner_ = owner; }
    ISequencer* GetOwner() override { return owner_; }
    int ForEachInRange(ClipFn fn, std::int32_t from, std::int32_t to, void* a, void* user) override;
    int ForEach(ClipFn fn, void* a, void* b) override;
    IClip* ClipAt(std::uint32_t t) override;
    bool Write(IDataStream* stream, ClipHook hook, void* user) override;

    // Called the same way as the interface's operations, after them.
    // Releases what the track holds; frees it when bit 0 of flags is set.
    virtual ITrack* Destroy(int flags);
    virtual ITrack* Clone();
    // Copies flags, name, length, owner, user data, a copy of the attachment
    // and copies of the clips (a clip whose start is taken here is dropped).
    virtual void CopyFrom(ITrack* source);
    virtual void BindAll(IMMTree* tree);
    // Re-files clip from oldStart to newStart; false when newStart is taken
    // by another clip or clip is not filed under oldStart.
    virtual bool MoveClip(IClip* clip, std::int32_t newStart, std::int32_t oldStart);
    // The same, for span changes that keep the clip between its neighbours.
    virtual bool RekeyClip(IClip* clip, std::int32_t newStart, std::int32_t oldStart);
    // Raises the track length to end; lengthens the owner to it when the
    // owner is shorter (true then).
    virtual bool ExtendLength(std::int32_t end);
    virtual const std::map<std::int32_t, IClip*>* GetClipMap() { return &clips_; }

    // Files a clip read from a file under its start, taking it; a clip
    // already there is released. No overlap test.
    void PutClip(IClip* clip);
    // A clip's span changed without the track being asked.
    void SpansChanged() { indexValid_ = false; }
    std::int32_t GetLength() const { return length_; }

private:
    Track() = default;
    ~Track();

    using ClipMap = std::map<std::int32_t, IClip*>;
    // The entry of clip: under its start, else wherever it is.
    ClipMap::iterator Find(IClip* clip);
    void BuildIndex();
    // ExtendLength without touching the lookup table.
    bool GrowLength(std::int32_t end);
    bool WriteRecord(IDataStream* stream, ClipHook hook, void* user);

    std::int32_t flags_ = TrackEnabledFlag;
    OwnedString name_;
    std::int32_t userData_ = 0;
    Attachment* attachment_ = nullptr;
    std::int32_t length_ = 0;
    ClipMap clips_;
    ISequencer* owner_ = nullptr;

    // ClipAt's lookup table, rebuilt after any change: the clips in start
    // order with the running maximum of their ends, so that the first clip
    // holding t is found by two binary searches.
    struct IndexEntry {
        std::uint32_t start;
        std::uint32_t end;
        std::uint32_t maxEnd;
        IClip* clip;
    };
    std::vector<IndexEntry> index_;
    bool indexValid_ = false;
    bool indexSorted_ = false;  // starts ascend as unsigned values
};

}  // namespace Tavora
