// The library's sequencer: the track list, the length, the bound tree and
// the file content that is not tracks (legacy block, attachment).
#pragma once

#include <cstdint>
#include <vector>

#include "sequencer/track_impl.h"
#include "tavora/sequencer.h"

namespace Tavora {

class Sequencer final : public ISequencer {
public:
    // An empty sequencer; null when memory runs out.
    static Sequencer* Create();

    bool LoadBuffer(const void* data, int size) override { return LoadFromMemory(nullptr, data, size, nullptr, nullptr); }
    bool LoadFile(const char* path) override { return LoadFromFile(nullptr, path, nullptr, nullptr); }
    IMMTree* Bind(IMMTree* tree) override { return SetTree(tree); }
    std::uint32_t GetLength() override { return length_; }
    int GetTrackCount() override { return static_cast<int>(tracks_.size()); }
    int EnumCurveValues(std::uint32_t t, CurveValueFn cb, void* user) override;
    int EnumUnboundCurves(CurveFn cb, void* user) override;
    int EnumTargetValues(std::uint32_t t, TargetValueFn cb, void* user) override;
    int EnumBoundCurves(TargetFn cb, void* user) override;
    int EnumActiveTexts(std::uint32_t t, ActiveTextFn cb, void* user) override;
    int EnumTexts(TextFn cb, void* user) override;
    int Apply(IAnimator* animator, std::uint32_t t) override;
    void Release() override { Destroy(1); }
    bool SetLength(std::uint32_t length) override;
    std::uint32_t GetDuration() override { return length_; }
    std::uint32_t GetContentLength() override;
    void SetTag(std::int32_t tag) override { tag_ = tag; }
    std::int32_t GetTag() override { return tag_; }
    void SetUserData(std::int32_t v) override { userData_ = v; }
    std::int32_t GetUserData() override { return userData_; }
    void SetAttachment(Attachment* a) override;
    Attachment* GetAttachment() override { return attachment_; }
    bool GetLegacyBlock(int* size, void** data) override;
    bool LoadFromMemory(ITrack* anchor, const void* data, int size, ClipHook hook, void* user) override;
    bool LoadFromFile(ITrack* anchor, const char* path, ClipHook hook, void* user) override;
    bool LoadFromStream(ITrack* anchor, IDataStream* stream, ClipHook hook, void* user) override;
    bool SaveToStream(IDataStream* stream, ITrack* only, ClipHook hook, void* user) override;
    bool SaveToMemory(void*, int, ITrack*, ClipHook, void*) override { return false; }
    bool SaveToFile(const char* path, ITrack* only, ClipHook hook, void* user) override;
    bool BeginWrite(IDataStream* stream, std::int64_t* start, std::int32_t* extraSize) override;
    bool EndWrite(IDataStream* stream, std::int32_t trackCount, std::int64_t* start, std::int32_t* extraSize) override;
    IMMTree* Rebind(IMMTree* tree) override { return SetTree(tree); }
    void Clear() override;
    ITrack* FindTrack(const char* name) override;
    ITrack* GetTrack(int index) override { return IsTrackIndex(index) ? tracks_[static_cast<std::size_t>(index)] : nullptr; }
    bool InsertTrackAt(ITrack* track, int index) override;
    bool InsertTrackAfter(ITrack* track, ITrack* after) override;
    bool RemoveTrackAt(int index) override;
    bool RemoveTrack(ITrack* track) override;
    bool MoveTrack(int to, int from) override;
    bool MoveTrackTo(int to, ITrack* track) override;
    int ForEachTrack(TrackFn fn, void* a, void* b) override;
    int ForEachCurve(ClipFn fn, void* a) override;
    int EnumActiveValues(std::uint32_t t, ClipValueFn fn, void* user) override;
    bool IsTrackIndex(int index) override { return index >= 0 && index < GetTrackCount(); }
    ISequencer* Destroy(int flags) override;
    IMMTree* SetTree(IMMTree* tree) override;
    int EnumActiveCurves(std::uint32_t t, ActiveCurveFn cb, void* user) override;
    const std::vector<ITrack*>* GetTrackList() override { return &tracks_; }

private:
    Sequencer() = default;
    ~Sequencer();

    // Index of track in the list, or -1.
    int IndexOf(ITrack* track) const;
    // The tracks that are not taken: null, another library's, or already in
    // the list (it would be released twice).
    bool CanTake(ITrack* track) const;
    // The track's clip active at t when the track is enabled, else null.
    static IClip* ActiveClip(ITrack* track, std::uint32_t t);
    // LoadFromStream from a stream opened for the load, closed afterwards.
    bool LoadAndClose(ITrack* anchor, IDataStream* stream, ClipHook hook, void* user);
    // LoadFromStream and SaveToStream; they throw std::bad_alloc when memory
    // runs out.
    bool ReadFile(ITrack* anchor, IDataStream* stream, ClipHook hook, void* user);
    bool WriteFile(IDataStream* stream, ITrack* only, ClipHook hook, void* user);
    // The replace-mode handling of the block after the file header.
    bool ReadExtraBlock(class SequenceInput& in, std::uint32_t version, std::uint32_t extraSize);

    std::int32_t tag_ = 0;
    std::uint32_t length_ = 0;
    std::vector<ITrack*> tracks_;
    IMMTree* tree_ = nullptr;
    std::vector<unsigned char> legacy_;
    std::int32_t userData_ = 0;
    Attachment* attachment_ = nullptr;
};

}  // namespace Tavora
