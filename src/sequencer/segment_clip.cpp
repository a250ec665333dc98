/*
 * Keeps a clip's segments in a vector, with starts counted from the clip's own start. Splitting,
 * removing and resizing preserve a tiling: what one segment loses a neighbour gains, so the total
 * length stays. Lookup by time relies on that tiling, while AddSegment appends whatever it is
 * given and may lengthen the clip. Methods that take an index check it first and report a bad one
 * by false or null.
 */
#include "sequencer/segment_clip.h"

#include <cstring>

#include "sequencer/sequence_output.h"

namespace Tavora {

namespace {
// Segment values come from files as they are: sums and differences wrap
// around like the 32-bit fields they are stored in, instead of overflowing.
std::int32_t Add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t Sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
}  // namespace

// Keeps at most four characters, so "ABCDE" becomes "ABCD"; the clearing beforehand leaves no
// remains of a longer earlier code.
void Segment::SetCode(const char* text) {
    std::memset(code, 0, sizeof code);
    if (text != nullptr) std::strncpy(code, text, 4);
}

bool Segment::Write(IDataStream* stream) const {
    return WriteU32(stream, static_cast<std::uint32_t>(start)) &&
           WriteU32(stream, static_cast<std::uint32_t>(length)) && WriteString(stream, code) &&
           WriteU8(stream, flagA) && WriteU8(stream, flagB);
}

// The tiling is the caller's business here: segments are appended as given.
bool SegmentClip::AddSegment(const char* code, std::int32_t start, std::int32_t length, std::uint8_t flagA,
                             std::uint8_t flagB) {
    Segment segment;
    segment.SetCode(code);
    segment.start = start;
    segment.length = length;
    segment.flagA = flagA;
    segment.flagB = flagB;
    // The comma expression yields true once push_back has returned, so false means the segment was
    // not added.
    if (!Guard(false, [&] { return segments_.push_back(segment), true; })) return false;
    const std::uint32_t end = static_cast<std::uint32_t>(start) + static_cast<std::uint32_t>(length);
    // Grows the clip but does not shrink it: with duration 50, a segment at 40 of length 20 makes
    // it 60. SetSpanRaw informs the track without extending the track's length.
    if (end > GetDuration()) SetSpanRaw(GetStart(), end);
    return true;
}

// Starts scale with rounding (a remainder of at least half the old length
// rounds up); the first start stays. Lengths follow from the starts, the last
// one reaching newLength. An old length of 0 has no scale and changes nothing.
void SegmentClip::Rescale(std::int32_t newLength, std::int32_t oldLength) {
    if (segments_.empty() || oldLength == 0) return;
    for (std::size_t i = 1; i < segments_.size(); ++i) {
        // The product of two 32-bit values needs 64 bits. Going from length 4 to 10, start 1 gives
        // 10 / 4 = 2 remainder 2, which rounds up to 3.
        const std::int64_t product = static_cast<std::int64_t>(segments_[i].start) * newLength;
        std::int64_t quotient = product / oldLength;
        const std::int64_t remainder = product % oldLength;
        if (remainder >= 0 && remainder >= oldLength / 2) ++quotient;
        segments_[i].start = static_cast<std::int32_t>(quotient);
    }
    // Taking lengths from the rounded starts leaves no gaps: starts 0 and 3 in a new length of 10
    // get lengths 3 and 7.
    for (std::size_t i = 0; i + 1 < segments_.size(); ++i)
        segments_[i].length = Sub(segments_[i + 1].start, segments_[i].start);
    segments_.back().length = Sub(newLength, segments_.back().start);
}

// Finds the first segment ending after t, without checking its start. With lengths 3 and 7, t = 2
// gives 0, t = 3 gives 1 and t = 10 gives -1.
int SegmentClip::SegmentIndexAt(std::uint32_t t) {
    for (int i = 0; i < Count(); ++i) {
        const Segment& s = segments_[static_cast<std::size_t>(i)];
        if (t < static_cast<std::uint32_t>(s.start) + static_cast<std::uint32_t>(s.length)) return i;
    }
    return -1;
}

bool SegmentClip::GetSegmentRange(int index, std::int32_t* start, std::int32_t* end) {
    if (!Valid(index)) return false;
    const Segment& s = segments_[static_cast<std::size_t>(index)];
    if (start != nullptr) *start = s.start;
    if (end != nullptr) *end = Add(s.start, s.length);
    return true;
}

const char* SegmentClip::GetSegmentCode(int index) {
    return Valid(index) ? segments_[static_cast<std::size_t>(index)].code : nullptr;
}

// A t on an existing border falls at offset 0 of the segment starting there, which SplitSegment
// refuses.
bool SegmentClip::SplitAt(std::int32_t t) {
    const int i = SegmentIndexAt(static_cast<std::uint32_t>(t));
    if (i < 0) return false;
    return SplitSegment(i, Sub(t, segments_[static_cast<std::size_t>(i)].start));
}

bool SegmentClip::SplitSegment(int index, std::int32_t offset) {
    if (!Valid(index)) return false;
    Segment& s = segments_[static_cast<std::size_t>(index)];
    if (offset <= 0 || offset >= s.length) return false;
    // The new head is a copy, code and flags included, and the old segment becomes the tail.
    // Splitting 3 + 7 at index 1, offset 2 gives 3 + 2 + 5.
    Segment head = s;
    head.length = offset;
    if (!Guard(false, [&] { return segments_.insert(segments_.begin() + index, head), true; })) return false;
    // The insertion may have moved the storage, so s must not be used any more and the tail is
    // looked up again.
    Segment& tail = segments_[static_cast<std::size_t>(index) + 1];
    tail.start = Add(tail.start, offset);
    tail.length -= offset;
    return true;
}

// The neighbour before takes over the freed length, or for index 0 the one after, which then
// starts at 0. The sole remaining segment cannot be removed.
bool SegmentClip::RemoveSegment(int index) {
    if (Count() == 1 || !Valid(index)) return false;
    const std::int32_t length = segments_[static_cast<std::size_t>(index)].length;
    segments_.erase(segments_.begin() + index);
    if (index > 0) {
        Segment& previous = segments_[static_cast<std::size_t>(index) - 1];
        previous.length = Add(previous.length, length);
    } else {
        segments_.front().length = Add(segments_.front().length, length);
        segments_.front().start = 0;
    }
    return true;
}

// Moves the border between a segment and the next one, so the last segment, having no next, is
// refused.
bool SegmentClip::SetSegmentLength(int index, std::int32_t length) {
    if (index < 0 || index >= Count() - 1 || length <= 0) return false;
    Segment& s = segments_[static_cast<std::size_t>(index)];
    Segment& next = segments_[static_cast<std::size_t>(index) + 1];
    // Summed in 64 bits so that large lengths cannot overflow. With lengths 3 and 7 the largest
    // accepted value is 8, leaving 2 for the next segment.
    if (length >= static_cast<std::int64_t>(s.length) + next.length - 1) return false;
    const std::int32_t shift = Sub(length, s.length);
    s.length = length;
    next.start = Add(next.start, shift);
    next.length = Sub(next.length, shift);
    return true;
}

// A source of another class has no segments to give, so the list becomes empty.
void SegmentClip::CopyContent(IClip* source) {
    auto* theirs = dynamic_cast<SegmentClip*>(source);
    segments_ = theirs != nullptr ? theirs->segments_ : std::vector<Segment>();
}

// The count goes first, telling a reader how many segments follow.
bool SegmentClip::WriteBody(IDataStream* stream) {
    if (!WriteU32(stream, static_cast<std::uint32_t>(segments_.size()))) return false;
    for (const Segment& s : segments_)
        if (!s.Write(stream)) return false;
    return true;
}

}  // namespace Tavora
