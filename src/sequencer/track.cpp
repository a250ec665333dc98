#include "sequencer/track_impl.h"

#include <algorithm>
#include <new>
#include <tuple>

#include "sequencer/attachment_slot.h"
#include "sequencer/clip_base.h"
#include "tavora/sequencer.h"

namespace Tavora {

Track* Track::Create() { return new (std::nothrow) Track(); }

Track::~Track() { Destroy(0); }

ITrack* Track::Destroy(int flags) {
    Clear();
    name_.Set(nullptr);
    SetAttachment(nullptr);
    if (flags & 1) delete this;
    return this;
}

std::int32_t Track::GetStart() { return clips_.empty() ? 0 : static_cast<std::int32_t>(clips_.begin()->second->GetStart()); }

std::int32_t Track::GetEnd() { return clips_.empty() ? 0 : static_cast<std::int32_t>(clips_.rbegin()->second->GetEnd()); }

void Track::SetAttachment(Attachment* a) { ReplaceAttachment(attachment_, a); }

bool Track::GetRange(std::int32_t* start, std::int32_t* end) {
    const bool any = !clips_.empty();
    if (start != nullptr) *start = any ? GetStart() : 0;
    if (end != nullptr) *end = any ? GetEnd() : 0;
    return any;
}

void Track::Clear() {
    ClipMap clips;
    clips.swap(clips_);
    indexValid_ = false;
    for (auto& entry : clips) entry.second->Release();
}

// Without memory for the lookup table the clips are searched one by one.
bool Track::IsRangeFree(std::uint32_t a, std::uint32_t b) {
    if (!indexValid_) Guard([&] { BuildIndex(); });
    if (indexSorted_) {
        // Among the clips starting before b, the largest end decides.
        const auto last = std::lower_bound(index_.begin(), index_.end(), b,
                                           [](const IndexEntry& e, std::uint32_t v) { return e.start < v; });
        return last == index_.begin() || std::prev(last)->maxEnd <= a;
    }
    for (const auto& entry : clips_) {
        IClip* clip = entry.second;
        if (clip->GetStart() < b && clip->GetEnd() > a) return false;
    }
    return true;
}

// What the object was to be asked for is not known; nothing is added.
bool Track::AddFrom(void*, std::int32_t, std::int32_t) { return false; }

bool Track::GetGapAt(std::int32_t t, std::int32_t* from, std::int32_t* to) {
    IClip* before = ClipBefore(t);
    IClip* after = ClipAfter(t);
    if (from != nullptr) *from = before != nullptr ? static_cast<std::int32_t>(before->GetEnd()) : 0;
    if (to != nullptr) {
        if (after != nullptr)
            *to = static_cast<std::int32_t>(after->GetStart());
        else
            *to = owner_ != nullptr ? static_cast<std::int32_t>(owner_->GetDuration()) : length_;
    }
    return true;
}

// An empty clip could never be found again by time, and a second clip under
// a taken start would have no entry of its own: both are refused, like an
// overlap.
bool Track::AddClip(IClip* clip) {
    if (clip == nullptr || !IsLibraryClip(clip) || clip->GetDuration() == 0) return false;
    if (!IsRangeFree(clip->GetStart(), clip->GetEnd())) return false;
    const auto key = static_cast<std::int32_t>(clip->GetStart());
    ClipMap::iterator it;
    bool inserted = false;
    if (!Guard(false, [&] { return std::tie(it, inserted) = clips_.emplace(key, clip), true; }) || !inserted)
        return false;
    // A clip appended after the last one extends the lookup table in place,
    // so building a track clip by clip stays cheap.
    if (indexValid_ && indexSorted_ && std::next(it) == clips_.end() &&
        (index_.empty() || index_.back().start <= clip->GetStart())) {
        const std::uint32_t end = clip->GetEnd();
        const IndexEntry entry{clip->GetStart(), end, index_.empty() ? end : std::max(index_.back().maxEnd, end), clip};
        if (!Guard(false, [&] { return index_.push_back(entry), true; })) indexValid_ = false;
    } else {
        indexValid_ = false;
    }
    clip->SetOwner(this);
    GrowLength(static_cast<std::int32_t>(clip->GetEnd()));
    return true;
}

bool Track::RemoveClip(IClip* clip) {
    if (clip == nullptr) return false;
    const auto it = Find(clip);
    if (it == clips_.end()) return false;
    clips_.erase(it);
    indexValid_ = false;
    clip->SetOwner(nullptr);
    return true;
}

Track::ClipMap::iterator Track::Find(IClip* clip) {
    auto it = clips_.find(static_cast<std::int32_t>(clip->GetStart()));
    if (it != clips_.end() && it->second == clip) return it;
    return std::find_if(clips_.begin(), clips_.end(), [clip](const auto& entry) { return entry.second == clip; });
}

IClip* Track::ClipBefore(std::int32_t t) {
    auto it = clips_.lower_bound(t);
    if (it == clips_.begin()) return nullptr;
    return std::prev(it)->second;
}

IClip* Track::PreviousClip(IClip* clip) {
    if (clip == nullptr) return nullptr;
    const auto it = Find(clip);
    if (it == clips_.end() || it == clips_.begin()) return nullptr;
    return std::prev(it)->second;
}

IClip* Track::ClipAfter(std::int32_t t) {
    const auto it = clips_.upper_bound(t);
    return it != clips_.end() ? it->second : nullptr;
}

IClip* Track::NextClip(IClip* clip) {
    if (clip == nullptr) return nullptr;
    auto it = Find(clip);
    if (it == clips_.end() || ++it == clips_.end()) return nullptr;
    return it->second;
}

// The walks work on a copy of the clip list, so a callback may edit the
// track without breaking the walk.
int Track::ForEachInRange(ClipFn fn, std::int32_t from, std::int32_t to, void* a, void* user) {
    if (fn == nullptr) return 0;
    std::vector<IClip*> clips;
    for (const auto& entry : clips_) {
        if (entry.first >= to) break;
        if (static_cast<std::int32_t>(entry.second->GetEnd()) > from &&
            !Guard(false, [&] { return clips.push_back(entry.second), true; }))
            return 0;
    }
    for (IClip* clip : clips)
        if (const int r = fn(clip, a, user)) return r;
    return 0;
}

int Track::ForEach(ClipFn fn, void* a, void* b) {
    if (fn == nullptr) return 0;
    std::vector<IClip*> clips;
    if (!Guard(false, [&] { return clips.reserve(clips_.size()), true; })) return 0;
    for (const auto& entry : clips_) clips.push_back(entry.second);
    for (IClip* clip : clips)
        if (const int r = fn(clip, a, b)) return r;
    return 0;
}

void Track::BuildIndex() {
    index_.clear();
    index_.reserve(clips_.size());
    std::uint32_t maxEnd = 0;
    indexSorted_ = true;
    for (const auto& entry : clips_) {
        IClip* clip = entry.second;
        const std::uint32_t start = clip->GetStart();
        const std::uint32_t end = clip->GetEnd();
        if (!index_.empty() && start < index_.back().start) indexSorted_ = false;
        maxEnd = std::max(maxEnd, end);
        index_.push_back({start, end, maxEnd, clip});
    }
    indexValid_ = true;
}

// Among the clips starting at or before t, the first whose end passes t is
// the first whose running maximum of ends passes t.
IClip* Track::ClipAt(std::uint32_t t) {
    if (!indexValid_) Guard([&] { BuildIndex(); });
    if (!indexValid_) {  // no memory for the lookup table
        for (const auto& entry : clips_)
            if (entry.second->GetStart() <= t && t < entry.second->GetEnd()) return entry.second;
        return nullptr;
    }
    if (!indexSorted_) {
        for (const IndexEntry& e : index_)
            if (e.start <= t && t < e.end) return e.clip;
        return nullptr;
    }
    const auto last = std::upper_bound(index_.begin(), index_.end(), t,
                                       [](std::uint32_t v, const IndexEntry& e) { return v < e.start; });
    const auto first = std::upper_bound(index_.begin(), last, t,
                                        [](std::uint32_t v, const IndexEntry& e) { return v < e.maxEnd; });
    return first != last ? first->clip : nullptr;
}

// A copy that runs out of memory part-way is no copy: null.
ITrack* Track::Clone() {
    return Guard(nullptr, [&]() -> ITrack* {
        Track* copy = Create();
        if (copy == nullptr) return nullptr;
        try {
            copy->CopyFrom(this);
        } catch (...) {
            copy->Release();
            throw;
        }
        return copy;
    });
}

void Track::CopyFrom(ITrack* source) {
    if (source == nullptr || source == this) return;
    flags_ = source->GetFlags();
    name_.Set(source->GetName());
    if (auto* track = dynamic_cast<Track*>(source)) length_ = track->length_;
    owner_ = source->GetOwner();
    userData_ = source->GetUserData();
    CopyAttachment(attachment_, source->GetAttachment());
    source->ForEach(
        [](IClip* clip, void* self, void*) {
            auto* track = static_cast<Track*>(self);
            IClip* copy = clip->Clone();
            if (copy == nullptr) return 0;
            if (!track->clips_.emplace(static_cast<std::int32_t>(copy->GetStart()), copy).second) {
                copy->Release();
                return 0;
            }
            copy->SetOwner(track);
            return 0;
        },
        this, nullptr);
    indexValid_ = false;
}

void Track::BindAll(IMMTree* tree) {
    for (const auto& entry : clips_) entry.second->Bind(tree);
}

bool Track::MoveClip(IClip* clip, std::int32_t newStart, std::int32_t oldStart) {
    const auto it = clips_.find(oldStart);
    if (it == clips_.end() || it->second != clip) return false;
    if (newStart == oldStart) return true;
    if (clips_.count(newStart) != 0) return false;
    // The entry itself moves to its new key: nothing to allocate.
    auto entry = clips_.extract(it);
    entry.key() = newStart;
    clips_.insert(std::move(entry));
    indexValid_ = false;
    return true;
}

// An ordered map cannot change a key where it stands; taking the entry out
// and filing it again gives the same place for the changes this is meant
// for, and the right place for any other.
bool Track::RekeyClip(IClip* clip, std::int32_t newStart, std::int32_t oldStart) {
    const bool moved = MoveClip(clip, newStart, oldStart);
    indexValid_ = false;
    return moved;
}

// Clips call this whenever their span changes, so the lookup table goes.
bool Track::ExtendLength(std::int32_t end) {
    indexValid_ = false;
    return GrowLength(end);
}

bool Track::GrowLength(std::int32_t end) {
    if (length_ >= end) return false;
    length_ = end;
    if (owner_ != nullptr && static_cast<std::int32_t>(owner_->GetDuration()) < end) {
        owner_->SetLength(static_cast<std::uint32_t>(end));
        return true;
    }
    return false;
}

// Throws std::bad_alloc when the clip cannot be filed; it stays the caller's.
void Track::PutClip(IClip* clip) {
    const auto key = static_cast<std::int32_t>(clip->GetStart());
    auto [it, inserted] = clips_.emplace(key, clip);
    if (!inserted) {
        it->second->Release();
        it->second = clip;
    }
    clip->SetOwner(this);
    indexValid_ = false;
}

}  // namespace Tavora
