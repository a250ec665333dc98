// Writes sequence files from a plain description, the way the model kit
// writes model images: the engine has no public way to make tracks and
// clips, so the generator writes the file and the engine loads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tavora::Tool {

struct SegmentDesc {
    std::string code;  // at most 4 characters are kept by readers
    std::uint32_t start = 0, length = 0;
};

struct ClipDesc {
    std::int32_t kind = 1;  // 1 curve, 2 text, 3 segments
    std::string name;
    std::uint32_t flags = 0;
    std::uint32_t start = 0, duration = 0;
    std::vector<float> xs, ys;  // curve: x 0..1 across the clip, y in percent
    std::string text;
    std::vector<SegmentDesc> segments;
};

struct TrackDesc {
    std::string name;
    std::uint32_t flags = 1;  // enabled
    std::vector<ClipDesc> clips;
};

struct SequenceDesc {
    std::uint32_t length = 0;
    std::vector<TrackDesc> tracks;
};

// A version-3 sequence file.
std::vector<unsigned char> EncodeSequence(const SequenceDesc& sequence);

}  // namespace Tavora::Tool
