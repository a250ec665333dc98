// Building sequence files from a plain description. The public interface
// cannot make tracks or clips, so the tools describe a sequence here and
// the engine builds its own tracks and clips from it and saves them with
// its sequence writer: the bytes are the ones a host's save would write.
// Times are in the sequence's units (the tools use milliseconds).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/description_error.h"

namespace Tavora::Authoring {

enum class ClipKind : std::int32_t { Curve = 1, Text = 2, Segments = 3 };

// One labelled piece of a segment clip; start is relative to the clip.
struct SegmentDesc {
    std::string code;  // at most 4 characters: what the engine keeps
    std::uint32_t start = 0, length = 0;
};

struct ClipDesc {
    ClipKind kind = ClipKind::Curve;
    std::string name;
    std::uint32_t flags = 0;  // stored for curve clips only; bit 15 is the file's own
    std::uint32_t start = 0, duration = 0;
    // Curve: at least 3 keys, x 0..1 across the clip, y in percent.
    std::vector<float> xs, ys;
    std::string text;                   // text clips
    std::vector<SegmentDesc> segments;  // segment clips, within the clip's duration
};

struct TrackDesc {
    std::string name;
    std::uint32_t flags = 1;     // enabled; bit 15 is the file's own
    std::vector<ClipDesc> clips;  // in time order, not overlapping
};

struct SequenceDesc {
    std::uint32_t length = 0;  // at least the end of the last clip
    std::vector<TrackDesc> tracks;
};

// The sequence file (the engine's current version) of the description.
// Throws DescriptionError for a description the engine would not hold as
// given: a clip of no duration, clips out of time order or overlapping, a
// curve of fewer than 3 keys or with x and y of different lengths, a segment
// code of more than 4 characters or a segment past its clip's end, a span or
// a segment past 2^31 - 1, a length below the content.
std::vector<unsigned char> EncodeSequence(const SequenceDesc& sequence);
// The same, letting go of each track of the description once the engine
// holds it, so that the description and the file are not held whole at once.
std::vector<unsigned char> EncodeSequence(SequenceDesc&& sequence);

}  // namespace Tavora::Authoring
