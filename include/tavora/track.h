// A track: one lane of a sequence, a named, flagged container of clips in
// start order.
#ifndef TAVORA_TRACK_H
#define TAVORA_TRACK_H

#include <stdint.h>

#include "config.h"
#include "attachment.h"
#include "clip.h"
#include "data_stream.h"

namespace Tavora {

class ISequencer;

// Track flag bit 0: the track plays.
const int32_t TrackEnabledFlag = 1;

// Called for each clip of a walk; a nonzero result stops the walk and is
// returned.
typedef int (*ClipFn)(IClip* clip, void* a, void* b);

// A track owns its clips; clips never overlap (AddClip refuses them) and no
// two start at the same time. A track in a sequence belongs to it; outside
// one, to its holder, who ends it with Release.
class TAVORA_INTERFACE ITrack {
public:
    virtual void Release() = 0;
    // Start of the first clip; 0 when empty.
    virtual int32_t GetStart() = 0;
    // End of the last clip; 0 when empty.
    virtual int32_t GetEnd() = 0;
    // Keeps a copy; null clears.
    virtual void SetName(const char* name) = 0;
    virtual const char* GetName() = 0;
    virtual void SetFlags(int32_t flags) = 0;
    virtual int32_t GetFlags() = 0;
    virtual void SetUserData(int32_t v) = 0;
    virtual int32_t GetUserData() = 0;
    // Takes a reference on a and drops the one held on the old attachment.
    virtual void SetAttachment(Attachment* a) = 0;
    // No reference added.
    virtual Attachment* GetAttachment() = 0;
    // GetStart and GetEnd (a null pointer skips that one); false, with
    // zeros, for an empty track.
    virtual bool GetRange(int32_t* start, int32_t* end) = 0;
    // Releases every clip.
    virtual void Clear() = 0;
    virtual int GetClipCount() = 0;
    // True when no clip has start < b and end > a.
    virtual bool IsRangeFree(uint32_t a, uint32_t b) = 0;
    // Not supported: returns false.
    virtual bool AddFrom(void* object, int32_t a, int32_t b) = 0;
    // The free interval around t: from the end of the last clip starting
    // before t (or 0) to the start of the first clip starting after t (or
    // the sequence's length, or the track's length outside a sequence).
    virtual bool GetGapAt(int32_t t, int32_t* from, int32_t* to) = 0;
    // Takes the clip when its span is free and not empty, and lengthens the
    // sequence to its end when needed; false leaves the clip with the caller.
    virtual bool AddClip(IClip* clip) = 0;
    // Takes the clip out; it passes to the caller.
    virtual bool RemoveClip(IClip* clip) = 0;
    // The last clip starting before t, or null.
    virtual IClip* ClipBefore(int32_t t) = 0;
    virtual IClip* PreviousClip(IClip* clip) = 0;
    // The first clip starting after t, or null.
    virtual IClip* ClipAfter(int32_t t) = 0;
    virtual IClip* NextClip(IClip* clip) = 0;
    virtual void SetOwner(ISequencer* owner) = 0;
    virtual ISequencer* GetOwner() = 0;
    // fn(clip, a, user) for the clips, in start order, that start before to
    // and end after from.
    virtual int ForEachInRange(ClipFn fn, int32_t from, int32_t to, void* a, void* user) = 0;
    // fn(clip, a, b) for every clip in start order.
    virtual int ForEach(ClipFn fn, void* a, void* b) = 0;
    // The first clip in start order with start <= t < end, or null.
    virtual IClip* ClipAt(uint32_t t) = 0;
    // Writes the track's record of the sequence file with its clips; the
    // hook may write clips itself.
    virtual bool Write(IDataStream* stream, ClipHook hook, void* user) = 0;

protected:
    ~ITrack() {}
};

}  // namespace Tavora

#endif
