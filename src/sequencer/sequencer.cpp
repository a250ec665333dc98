/*
 * Keeps an ordered list of tracks together with a sequence length, an attachment, a block of
 * legacy bytes and a tree the tracks are bound to. Inserting a track sets its owner and may change
 * the length. Clear releases the tracks, whereas the remove calls only take them off the list.
 */
#include "sequencer/sequencer_impl.h"

#include <algorithm>
#include <new>

#include "core/boundary.h"
#include "platform/platform.h"
#include "sequencer/attachment_slot.h"

namespace Tavora {

Sequencer* Sequencer::Create() { return new (std::nothrow) Sequencer(); }

Sequencer::~Sequencer() { Destroy(0); }

// Bit 0 of flags also deletes the object. The destructor then runs Destroy(0) on members already
// emptied, so each step here must bear being run twice.
ISequencer* Sequencer::Destroy(int flags) {
    legacy_.clear();
    Clear();
    SetAttachment(nullptr);
    if (flags & 1) delete this;
    return this;
}

// Content lengths compare as signed values, like the track ends they come
// from.
bool Sequencer::SetLength(std::uint32_t length) {
    // A length of 0xFFFFFFFF compares as -1 and is refused even with no tracks, because the
    // content length is at least 0.
    if (static_cast<std::int32_t>(length) < static_cast<std::int32_t>(GetContentLength())) return false;
    length_ = length;
    return true;
}

std::uint32_t Sequencer::GetContentLength() {
    std::int32_t end = 0;
    for (ITrack* track : tracks_) end = std::max(end, track->GetEnd());
    return static_cast<std::uint32_t>(end);
}

void Sequencer::SetAttachment(Attachment* a) { ReplaceAttachment(attachment_, a); }

// Either output may be null. The pointer leads into the sequencer's own buffer, so it lasts only
// until that buffer is changed or cleared.
bool Sequencer::GetLegacyBlock(int* size, void** data) {
    if (size != nullptr) *size = static_cast<int>(legacy_.size());
    if (data != nullptr) *data = legacy_.empty() ? nullptr : legacy_.data();
    return !legacy_.empty();
}

void Sequencer::Clear() {
    std::vector<ITrack*> tracks;
    // The list is emptied before the first Release, so code reached from there finds no
    // half-released tracks.
    tracks.swap(tracks_);
    for (ITrack* track : tracks) track->Release();
    length_ = 0;
}

ITrack* Sequencer::FindTrack(const char* name) {
    if (name == nullptr) return nullptr;
    for (ITrack* track : tracks_) {
        const char* own = track->GetName();
        // A track without a name matches an empty string. Among equal names the first in order
        // wins.
        if (Platform::EqualExact(own != nullptr ? own : "", name)) return track;
    }
    return nullptr;
}

int Sequencer::IndexOf(ITrack* track) const {
    const auto it = std::find(tracks_.begin(), tracks_.end(), track);
    return it != tracks_.end() ? static_cast<int>(it - tracks_.begin()) : -1;
}

bool Sequencer::CanTake(ITrack* track) const {
    // Requiring a real Track is what makes the static_cast in SetTree valid; the IndexOf test
    // keeps a track from being listed twice.
    return track != nullptr && dynamic_cast<Track*>(track) != nullptr && IndexOf(track) < 0;
}

bool Sequencer::InsertTrackAt(ITrack* track, int index) {
    if (!CanTake(track)) return false;
    // With 3 tracks, -1 becomes 0 and 9 becomes 3, which appends.
    index = std::clamp(index, 0, GetTrackCount());
    if (!Guard(false, [&] { return tracks_.insert(tracks_.begin() + index, track), true; })) return false;
    track->SetOwner(this);
    const auto end = static_cast<std::uint32_t>(track->GetEnd());
    if (length_ < end) SetLength(end);
    return true;
}

// The length is set to the track's end even when that shortens it; SetLength
// refuses anything below the content.
bool Sequencer::InsertTrackAfter(ITrack* track, ITrack* after) {
    if (!CanTake(track)) return false;
    // A null after appends: in an empty list at is -1 and the insert goes to position 0. An after
    // that is not in the list also gives -1 and is refused.
    const int at = after != nullptr ? IndexOf(after) : GetTrackCount() - 1;
    if (after != nullptr && at < 0) return false;
    if (!Guard(false, [&] { return tracks_.insert(tracks_.begin() + (at + 1), track), true; })) return false;
    track->SetOwner(this);
    // With length 500 and content 200, a track ending at 300 sets the length to 300; one ending at
    // 100 is refused and leaves 500.
    SetLength(static_cast<std::uint32_t>(track->GetEnd()));
    return true;
}

// Leaves the track's owner as it is, unlike RemoveTrack; MoveTrack relies on this call to lift a
// track out before putting it back.
bool Sequencer::RemoveTrackAt(int index) {
    if (!IsTrackIndex(index)) return false;
    tracks_.erase(tracks_.begin() + index);
    return true;
}

bool Sequencer::RemoveTrack(ITrack* track) {
    const int at = IndexOf(track);
    if (at < 0) return false;
    track->SetOwner(nullptr);
    tracks_.erase(tracks_.begin() + at);
    return true;
}

bool Sequencer::MoveTrack(int to, int from) {
    ITrack* track = GetTrack(from);
    if (track == nullptr) return false;
    RemoveTrackAt(from);
    // The target index counts after the removal: moving 0 to 2 in A B C gives B C, then B C A.
    return InsertTrackAt(track, to);
}

bool Sequencer::MoveTrackTo(int to, ITrack* track) {
    const int from = IndexOf(track);
    return from >= 0 && MoveTrack(to, from);
}

int Sequencer::ForEachTrack(TrackFn fn, void* a, void* b) {
    if (fn == nullptr) return 0;
    // The size is read again on each pass, so fn may append tracks. A nonzero result stops the
    // walk and is returned.
    for (std::size_t i = 0; i < tracks_.size(); ++i)
        if (const int r = fn(tracks_[i], a, b)) return r;
    return 0;
}

IMMTree* Sequencer::SetTree(IMMTree* tree) {
    // Rebinds even when the tree is unchanged; ReadFile uses this to bind freshly loaded tracks to
    // the current tree.
    for (ITrack* track : tracks_) static_cast<Track*>(track)->BindAll(tree);
    IMMTree* previous = tree_;
    tree_ = tree;
    return previous;
}

}  // namespace Tavora
