// Clips: the timed elements of a track. A curve clip drives a shared
// expression of the item tree through a curve over its span, a text clip
// carries a text the host reads while it runs, a segment clip carries a run
// of labelled segments.
#ifndef TAVORA_CLIP_H
#define TAVORA_CLIP_H

#include <stdint.h>

#include "config.h"
#include "attachment.h"
#include "data_stream.h"
#include "item.h"

namespace Tavora {

class IClip;
class IMMTree;
class ITrack;

// The kinds of clips.
enum ClipKind {
    CurveClipKind = 1,    // a curve that drives a shared expression
    TextClipKind = 2,     // a text
    SegmentClipKind = 3   // a run of labelled segments
};

// Clip flag bit 4: a curve clip is applied as an override.
const int32_t ClipOverrideFlag = 16;

// Called for each clip a sequence load reads (phase 0), and around each clip
// a save writes: phase 0 before (a nonzero result means the hook wrote the
// clip's record itself), phase 1 after.
typedef int (*ClipHook)(IClip* clip, void* user, int phase);

// Times are unsigned counts in the sequence's unit; end = start + duration.
// A clip in a track belongs to the track; outside one, to its holder, who
// ends it with Release. Operations that do not apply to a kind do nothing
// and give 0, null or false.
class TAVORA_INTERFACE IClip {
public:
    virtual void Release() = 0;
    // The ClipKind.
    virtual int32_t GetKind() = 0;
    virtual void SetFlags(int32_t flags) = 0;
    virtual int32_t GetFlags() = 0;
    // Keeps a copy; null clears.
    virtual void SetName(const char* name) = 0;
    virtual const char* GetName() = 0;
    // Moves the clip; its track re-files it under the new start and grows
    // the sequence when needed. When another clip of the track already starts
    // at t the clip stays where it was.
    virtual void SetStart(uint32_t t) = 0;
    virtual uint32_t GetStart() = 0;
    // Sets the end; an end before the start turns the clip into [t, start).
    virtual void SetEnd(uint32_t t) = 0;
    virtual uint32_t GetEnd() = 0;
    virtual void SetDuration(uint32_t d) = 0;
    virtual uint32_t GetDuration() = 0;
    virtual void SetUserData(int32_t v) = 0;
    virtual int32_t GetUserData() = 0;
    // Takes a reference on a and drops the one held on the old attachment.
    virtual void SetAttachment(Attachment* a) = 0;
    // No reference added.
    virtual Attachment* GetAttachment() = 0;
    // Curve clips: the shared expression item the clip drives (not owned).
    virtual void SetBoundItem(IMMItem* item) = 0;
    virtual IMMItem* GetBoundItem() = 0;
    // Curve clips: the curve at the clip's position of t (0 at the start, 1
    // at the end), scaled from percent to a parameter (times 0.01).
    virtual float ValueAt(uint32_t t) = 0;
    // Curve clips: the curve at position x, unscaled.
    virtual float ValueAtPosition(float x) = 0;
    // start <= b and end > a.
    virtual bool Overlaps(uint32_t a, uint32_t b) = 0;
    // Text clips: the text, or null.
    virtual const char* GetText() = 0;
    // Text clips: keeps a copy; null clears.
    virtual void SetText(const char* text) = 0;
    // Segment clips: appends a segment (code cut to 4 characters) and grows
    // the duration to its end when that is larger.
    virtual bool AddSegment(const char* code, int32_t start, int32_t length, uint8_t flagA, uint8_t flagB) = 0;
    // Segment clips: removes every segment.
    virtual bool ClearSegments() = 0;
    // Sets the span to [a, b) keeping the clip's place among its neighbours;
    // the sequence is not lengthened. The clip stays as it was when another
    // clip of the track already starts at a.
    virtual void SetSpan(uint32_t a, uint32_t b) = 0;
    // Curve clips: rebuilds the curve from n > 2 points (x across the clip
    // from 0 to 1, y in percent).
    virtual bool SetPoints(int n, const float* xs, const float* ys) = 0;
    // Curve clips: the number of points; copies them when both arrays are
    // given.
    virtual int GetPoints(float* xs, float* ys) = 0;
    virtual void SetOwner(ITrack* track) = 0;
    virtual ITrack* GetOwner() = 0;
    // Releases what the clip holds; frees the clip when bit 0 of flags is
    // set.
    virtual IClip* Destroy(int flags) = 0;
    // A new clip of the same kind and name with copies of everything but the
    // owner; null when memory runs out.
    virtual IClip* Clone() = 0;
    // Copies flags, span, user data, a copy of source's attachment when it
    // has one, and the kind's content (points and bound item, text, or
    // segments). The name and the owner stay.
    virtual void CopyFrom(IClip* source) = 0;
    // Curve clips: binds to the tree's shared expression item of the clip's
    // name; a null tree unbinds.
    virtual void Bind(IMMTree* tree) = 0;
    // Writes the clip's record of the sequence file; false when a write
    // fails or the clip cannot be stored (a curve without points).
    virtual bool Write(IDataStream* stream, ClipHook hook, void* user) = 0;

protected:
    ~IClip() {}
};

// A segment clip (GetKind() == SegmentClipKind; reach it with dynamic_cast).
// Segments tile the clip: each starts where the previous one ends, the first
// at 0; starts are relative to the clip's start. Indices are zero-based;
// an index outside the list gives false or null.
class TAVORA_INTERFACE ISegmentClip : public IClip {
public:
    // Scales the segment starts from oldLength to newLength, rounding, and
    // recomputes the lengths so that the last ends at newLength.
    virtual void Rescale(int32_t newLength, int32_t oldLength) = 0;
    // The first segment that ends after t (t relative to the clip's start),
    // or -1.
    virtual int SegmentIndexAt(uint32_t t) = 0;
    virtual bool GetSegmentRange(int index, int32_t* start, int32_t* end) = 0;
    virtual const char* GetSegmentCode(int index) = 0;
    // Splits the segment that holds t (relative to the clip's start) at t.
    virtual bool SplitAt(int32_t t) = 0;
    // Splits a segment offset into it; 0 < offset < its length.
    virtual bool SplitSegment(int index, int32_t offset) = 0;
    // Removes a segment, giving its time to the previous one (or to the next
    // one when it is the first); the last segment cannot be removed.
    virtual bool RemoveSegment(int index) = 0;
    // Moves the boundary after segment index so that it gets length; the
    // next segment must keep a length of at least 2.
    virtual bool SetSegmentLength(int index, int32_t length) = 0;

protected:
    ~ISegmentClip() {}
};

}  // namespace Tavora

#endif
