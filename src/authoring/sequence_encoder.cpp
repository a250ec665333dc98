// Sequence files from a description: the engine's own tracks and clips,
// saved by the sequencer's writer into memory.
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "authoring/memory_stream.h"
#include "authoring/sequence_desc.h"
#include "sequencer/clip_factory.h"
#include "sequencer/sequencer_impl.h"
#include "sequencer/track_impl.h"

namespace Tavora::Authoring {

namespace {

// A sum of start and duration up to this value also fits the std::int32_t casts made when segments
// are handed over.
constexpr std::uint32_t kMaxTime = INT32_MAX;   // spans and segments are signed in the engine
constexpr std::size_t kMaxSegmentCode = 4;      // what a segment keeps of its code
constexpr std::size_t kMinCurveKeys = 3;

// Engine objects end through their own Release, so the smart pointers below must not call delete.
// A throw halfway through building then releases whatever has not yet found an owner.
template <class T>
struct Releaser {
    void operator()(T* object) const { object->Release(); }
};
template <class T>
using Owned = std::unique_ptr<T, Releaser<T>>;

// Names the record at fault in every refusal.
class Where {
public:
    Where(std::size_t track, const std::string& name) : text_("track " + std::to_string(track) + " \"" + name + "\"") {}
    // Works on a copy, so the track's own Where can be reused for the next clip. Where(0,
    // "Face").Clip(2, "Smile") reads: track 0 "Face", clip 2 "Smile", with both numbers counted
    // from zero.
    Where Clip(std::size_t clip, const std::string& name) const {
        Where w = *this;
        w.text_ += ", clip " + std::to_string(clip) + " \"" + name + "\"";
        return w;
    }
    [[noreturn]] void Refuse(const std::string& why) const { throw DescriptionError(text_ + ": " + why); }

private:
    std::string text_;
};

void CheckSpan(const Where& where, const ClipDesc& clip) {
    if (clip.duration == 0) where.Refuse("a clip needs a duration");
    // The duration is compared with the room left after the start because the plain sum could
    // wrap: 4294967295 + 2 gives 1 in 32 bits. Testing the start first keeps the subtraction from
    // going below zero.
    if (clip.start > kMaxTime || clip.duration > kMaxTime - clip.start)
        where.Refuse("the clip ends past " + std::to_string(kMaxTime));
}

// Judges the description alone, before an engine object exists. A kind outside the three cases
// drops out of the switch into the refusal at the end.
void CheckContent(const Where& where, const ClipDesc& clip) {
    switch (clip.kind) {
        case ClipKind::Curve:
            if (clip.xs.size() != clip.ys.size())
                where.Refuse(std::to_string(clip.xs.size()) + " x and " + std::to_string(clip.ys.size()) + " y keys");
            if (clip.xs.size() < kMinCurveKeys) where.Refuse("a curve needs at least 3 keys");
            // SetPoints takes the count as an int, so a larger one would not survive the cast in
            // MakeClip.
            if (clip.xs.size() > INT32_MAX) where.Refuse("too many keys");
            return;
        case ClipKind::Text: return;
        case ClipKind::Segments:
            for (std::size_t i = 0; i < clip.segments.size(); ++i) {
                const SegmentDesc& s = clip.segments[i];
                const std::string segment = "segment " + std::to_string(i);
                // The code is passed on as a C string, so an embedded zero would end it early. An
                // empty code is accepted.
                if (s.code.size() > kMaxSegmentCode || s.code.find('\0') != std::string::npos)
                    where.Refuse(segment + ": the code \"" + s.code + "\" has more than 4 characters");
                // Segment times count from the clip's start. With a duration of 100, a segment at
                // 60 may be 40 long but not 41, and the subtraction avoids the wrap that adding
                // could cause.
                if (s.start > clip.duration || s.length > clip.duration - s.start)
                    where.Refuse(segment + " ends past the clip's duration " + std::to_string(clip.duration));
            }
            return;
    }
    where.Refuse("unknown clip kind " + std::to_string(static_cast<std::int32_t>(clip.kind)));
}

// A clip of the engine, or a refusal; the clip is not yet on a track.
Owned<IClip> MakeClip(const Where& where, const ClipDesc& desc) {
    // Both checks must come before the engine calls: they guarantee that start + duration does not
    // wrap and that the segment casts below keep their values.
    CheckContent(where, desc);
    CheckSpan(where, desc);
    Owned<IClip> clip(CreateClip(static_cast<std::int32_t>(desc.kind), desc.name.c_str()));
    if (clip == nullptr) throw std::bad_alloc();
    clip->SetFlags(static_cast<std::int32_t>(desc.flags));
    // The second argument is the end, not the duration: a start of 100 and a duration of 50 give
    // the span 100 to 150.
    clip->SetSpan(desc.start, desc.start + desc.duration);
    switch (desc.kind) {
        case ClipKind::Curve:
            // The key counts were already checked, so a false here is reported as lack of memory
            // rather than as a fault in the description.
            if (!clip->SetPoints(static_cast<int>(desc.xs.size()), desc.xs.data(), desc.ys.data()))
                throw std::bad_alloc();
            break;
        case ClipKind::Text: clip->SetText(desc.text.c_str()); break;
        case ClipKind::Segments:
            for (const SegmentDesc& s : desc.segments)
                if (!clip->AddSegment(s.code.c_str(), static_cast<std::int32_t>(s.start),
                                      static_cast<std::int32_t>(s.length), 0, 0))
                    throw std::bad_alloc();
            break;
    }
    return clip;
}

Owned<Track> MakeTrack(std::size_t index, const TrackDesc& desc) {
    const Where where(index, desc.name);
    Owned<Track> track(Track::Create());
    if (track == nullptr) throw std::bad_alloc();
    track->SetName(desc.name.c_str());
    track->SetFlags(static_cast<std::int32_t>(desc.flags));
    // End of the previous clip. Zero lets the first clip start anywhere, and clips may touch:
    // after one ending at 100, a start of 100 passes and 99 is refused.
    std::uint32_t end = 0;
    for (std::size_t c = 0; c < desc.clips.size(); ++c) {
        const ClipDesc& clipDesc = desc.clips[c];
        const Where at = where.Clip(c, clipDesc.name);
        // Built before the order test, so a clip's own faults are reported ahead of a misplaced
        // start.
        Owned<IClip> clip = MakeClip(at, clipDesc);
        // The track files clips by their start and writes them in that
        // order: a description out of order would not be written as given.
        if (clipDesc.start < end)
            at.Refuse("starts at " + std::to_string(clipDesc.start) + ", before the previous clip ends at " +
                      std::to_string(end));
        // Ownership passes only on success. If AddClip fails, the smart pointer still releases the
        // clip; once it succeeds, keeping the pointer would release the clip a second time.
        if (!track->AddClip(clip.get())) throw std::bad_alloc();
        clip.release();  // the track's now
        end = clipDesc.start + clipDesc.duration;
    }
    return track;
}

}  // namespace

namespace {

Owned<Sequencer> NewSequencer() {
    Owned<Sequencer> sequencer(Sequencer::Create());
    if (sequencer == nullptr) throw std::bad_alloc();
    return sequencer;
}

void AddTrack(Sequencer& sequencer, std::size_t index, const TrackDesc& desc) {
    Owned<Track> track = MakeTrack(index, desc);
    // Inserting at the current count appends, which keeps the tracks in the description's order.
    if (!sequencer.InsertTrackAt(track.get(), sequencer.GetTrackCount())) throw std::bad_alloc();
    track.release();  // the sequencer's now
}

std::vector<unsigned char> Save(Sequencer& sequencer, std::uint32_t length) {
    // The length is set once all tracks are in, so it is measured against the complete content.
    if (!sequencer.SetLength(length))
        throw DescriptionError("the sequence's length " + std::to_string(length) + " is below its content's end " +
                               std::to_string(sequencer.GetContentLength()));
    MemoryStream stream;
    if (!sequencer.SaveToStream(&stream, nullptr, nullptr, nullptr))
        throw DescriptionError("the engine's sequence writer refused the sequence");
    return stream.Take();
}

}  // namespace

std::vector<unsigned char> EncodeSequence(const SequenceDesc& desc) {
    Owned<Sequencer> sequencer = NewSequencer();
    for (std::size_t t = 0; t < desc.tracks.size(); ++t) AddTrack(*sequencer, t, desc.tracks[t]);
    return Save(*sequencer, desc.length);
}

// Consumes the description while encoding. If a later track is refused, the earlier ones have
// already been emptied, so the caller cannot retry with the same object.
std::vector<unsigned char> EncodeSequence(SequenceDesc&& desc) {
    Owned<Sequencer> sequencer = NewSequencer();
    for (std::size_t t = 0; t < desc.tracks.size(); ++t) {
        AddTrack(*sequencer, t, desc.tracks[t]);
        // The track has its engine counterpart by now, so dropping its keys and texts keeps the
        // two from occupying memory together for the whole sequence.
        desc.tracks[t] = TrackDesc{};
    }
    // Swapping with an empty vector gives up the storage itself, which clear() need not do, before
    // Save starts filling its stream.
    std::vector<TrackDesc>().swap(desc.tracks);
    return Save(*sequencer, desc.length);
}

}  // namespace Tavora::Authoring
