// The sequencer: a timeline of tracks whose curve clips drive the item
// tree's shared expressions over time, with text and segment clips that the
// host reads back.
#ifndef TAVORA_SEQUENCER_H
#define TAVORA_SEQUENCER_H

#include <stdint.h>

#include <vector>

#include "config.h"
#include "animator.h"
#include "attachment.h"
#include "clip.h"
#include "data_stream.h"
#include "expression.h"
#include "item.h"
#include "track.h"
#include "tree.h"

namespace Tavora {

class ISequencer;

// Callbacks of the enumerations. track is the index of the clip's track.
typedef int (*CurveValueFn)(ISequencer* sequencer, const char* name, float value, int track, int32_t flags,
                            void* user);
typedef int (*CurveFn)(ISequencer* sequencer, const char* name, int32_t flags, void* user);
typedef int (*TargetValueFn)(ISequencer* sequencer, Expression* expression, float value, int track, int32_t flags,
                             void* user);
typedef int (*TargetFn)(ISequencer* sequencer, Expression* expression, int32_t flags, void* user);
typedef int (*ActiveTextFn)(ISequencer* sequencer, const char* text, uint32_t start, uint32_t elapsed, int track,
                            int32_t flags, void* user);
typedef int (*TextFn)(ISequencer* sequencer, const char* text, uint32_t start, int32_t flags, void* user);
typedef int (*TrackFn)(ITrack* track, void* a, void* b);
typedef int (*ClipValueFn)(IClip* clip, float value, void* user);
typedef int (*ActiveCurveFn)(IMMItem* item, float value, int32_t flags, void* user);

// Times are unsigned 32-bit counts in a unit of the host's choosing (the
// engine never converts them; the demo sequence counts milliseconds); every
// operation at a time t does nothing and returns 0 unless t < GetLength().
// The active clip of a track at t is its first clip with start <= t < end;
// only enabled tracks (flag bit 0) play. The sequencer owns its tracks and
// keeps pointers to the items of the tree it is bound to: the tree must
// outlive the binding. Failures come back as false, null or 0.
//
// The enumerations that visit every clip (EnumUnboundCurves,
// EnumBoundCurves, EnumTexts) count their callbacks; a nonzero result skips
// the rest of that track. EnumCurveValues, EnumTargetValues and
// EnumActiveTexts count their callbacks and stop at a nonzero result. The
// others return the first nonzero result, or 0.
class TAVORA_INTERFACE ISequencer {
public:
    // An empty sequencer; null when memory runs out.
    static TAVORA_API ISequencer* Create();

    // LoadFromMemory with no anchor and no hook.
    virtual bool LoadBuffer(const void* data, int size) = 0;
    // LoadFromFile with no anchor and no hook.
    virtual bool LoadFile(const char* path) = 0;
    // The same as SetTree.
    virtual IMMTree* Bind(IMMTree* tree) = 0;
    // The end of the timeline, in the sequence's time unit.
    virtual uint32_t GetLength() = 0;
    virtual int GetTrackCount() = 0;
    // cb(this, name, value, track, flags, user) for each active curve clip
    // with no bound item.
    virtual int EnumCurveValues(uint32_t t, CurveValueFn cb, void* user) = 0;
    // With a tree bound: cb(this, name, flags, user) for every curve clip of
    // every track with no bound item.
    virtual int EnumUnboundCurves(CurveFn cb, void* user) = 0;
    // cb(this, expression, value, track, flags, user) for each active curve
    // clip whose bound item has an expression.
    virtual int EnumTargetValues(uint32_t t, TargetValueFn cb, void* user) = 0;
    // With a tree bound: cb(this, expression, flags, user) for every curve
    // clip whose bound item has an expression.
    virtual int EnumBoundCurves(TargetFn cb, void* user) = 0;
    // cb(this, text, clip start, t - clip start, track, flags, user) for each
    // active text clip with a text.
    virtual int EnumActiveTexts(uint32_t t, ActiveTextFn cb, void* user) = 0;
    // cb(this, text, clip start, flags, user) for every text clip with a text.
    virtual int EnumTexts(TextFn cb, void* user) = 0;
    // Applies the expression of each active bound curve clip to the animator
    // with the clip's value, as an override when the clip has flag bit 4;
    // tracks in order; call it between ResetFrame and UpdateChannels.
    // Returns 0.
    virtual int Apply(IAnimator* animator, uint32_t t) = 0;
    // Destroys the sequencer with its tracks.
    virtual void Release() = 0;
    // False, keeping the length, below the end of the content.
    virtual bool SetLength(uint32_t length) = 0;
    // The length (the accessor saving uses).
    virtual uint32_t GetDuration() = 0;
    // The largest track end; 0 without tracks.
    virtual uint32_t GetContentLength() = 0;
    virtual void SetTag(int32_t tag) = 0;
    virtual int32_t GetTag() = 0;
    virtual void SetUserData(int32_t v) = 0;
    virtual int32_t GetUserData() = 0;
    // Takes a reference on a and drops the one held on the old attachment.
    virtual void SetAttachment(Attachment* a) = 0;
    // No reference added.
    virtual Attachment* GetAttachment() = 0;
    // The raw header block an old (version 1) file carried; false when there
    // is none.
    virtual bool GetLegacyBlock(int* size, void** data) = 0;
    // Loads a sequence file from a memory block.
    virtual bool LoadFromMemory(ITrack* anchor, const void* data, int size, ClipHook hook, void* user) = 0;
    // Loads a sequence file from a path; a file that cannot be opened leaves
    // everything as it was.
    virtual bool LoadFromFile(ITrack* anchor, const char* path, ClipHook hook, void* user) = 0;
    // Loads a sequence file from the stream's position. Without an anchor the
    // file replaces the content; with one its tracks are inserted before the
    // anchor (each before the one read before it) and the rest is kept. A
    // file that fails to load leaves no track of its own behind.
    virtual bool LoadFromStream(ITrack* anchor, IDataStream* stream, ClipHook hook, void* user) = 0;
    // Writes the sequence, or only the track only, at the stream's position;
    // the stream must be able to seek back.
    virtual bool SaveToStream(IDataStream* stream, ITrack* only, ClipHook hook, void* user) = 0;
    // Not supported: returns false.
    virtual bool SaveToMemory(void* buffer, int size, ITrack* only, ClipHook hook, void* user) = 0;
    // SaveToStream into the file at path. The file is replaced only once
    // everything was written, and keeps its permissions; on failure, and for
    // a file the caller may not write (read-only), the previous file stays
    // as it was and false comes back. Of two saves to one path at once, the
    // file ends as one of them, whole.
    virtual bool SaveToFile(const char* path, ITrack* only, ClipHook hook, void* user) = 0;
    // The steps around the track records of a save: BeginWrite reserves the
    // file header and writes the sequencer's attachment, EndWrite fills the
    // header in.
    virtual bool BeginWrite(IDataStream* stream, int64_t* start, int32_t* extraSize) = 0;
    virtual bool EndWrite(IDataStream* stream, int32_t trackCount, int64_t* start, int32_t* extraSize) = 0;
    // The same as SetTree.
    virtual IMMTree* Rebind(IMMTree* tree) = 0;
    // Releases every track; the length becomes 0.
    virtual void Clear() = 0;
    // The first track of that name (case-sensitive), or null.
    // The first track named name, letter case counting; null if none.
    virtual ITrack* FindTrack(const char* name) = 0;
    virtual ITrack* GetTrack(int index) = 0;
    // Inserts a track of this library at index (clamped) and takes it;
    // lengthens the sequence to its end when needed.
    virtual bool InsertTrackAt(ITrack* track, int index) = 0;
    // Inserts a track of this library after after (at the end when null) and
    // takes it; the length becomes the track's end when that is not below
    // the content's end.
    virtual bool InsertTrackAfter(ITrack* track, ITrack* after) = 0;
    // Takes the track at index out; it passes to the caller.
    virtual bool RemoveTrackAt(int index) = 0;
    // Takes the track out and clears its owner; it passes to the caller.
    virtual bool RemoveTrack(ITrack* track) = 0;
    virtual bool MoveTrack(int to, int from) = 0;
    virtual bool MoveTrackTo(int to, ITrack* track) = 0;
    // fn(track, a, b) for each track in order.
    virtual int ForEachTrack(TrackFn fn, void* a, void* b) = 0;
    // fn(clip, a, null) for every curve clip of every track.
    virtual int ForEachCurve(ClipFn fn, void* a) = 0;
    // fn(clip, value, user) for each active clip (value 0 for clips that are
    // not curves).
    virtual int EnumActiveValues(uint32_t t, ClipValueFn fn, void* user) = 0;
    virtual bool IsTrackIndex(int index) = 0;
    // Releases what the sequencer holds; frees it when bit 0 of flags is set.
    virtual ISequencer* Destroy(int flags) = 0;
    // Binds every curve clip to the tree's shared expression item of its
    // name, compared exactly (null unbinds), and returns the tree bound
    // before; a later load binds its clips to the same tree. The expressions
    // must also be bound to the animator (BindExpression) to move anything.
    virtual IMMTree* SetTree(IMMTree* tree) = 0;
    // cb(bound item or null, value, flags, user) for each active curve clip.
    virtual int EnumActiveCurves(uint32_t t, ActiveCurveFn cb, void* user) = 0;
    // The track list itself, for reading.
    virtual const std::vector<ITrack*>* GetTrackList() = 0;

protected:
    ~ISequencer() {}
};

}  // namespace Tavora

#endif
