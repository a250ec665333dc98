// A segment clip: a run of labelled segments tiling the clip's span.
#pragma once

#include <cstdint>
#include <vector>

#include "sequencer/clip_base.h"

namespace Tavora {

// One labelled piece of a segment clip; start is relative to the clip.
struct Segment {
    std::int32_t start = 0;
    std::int32_t length = 0;
    char code[5] = {};  // up to 4 characters and the terminator
    std::uint8_t flagA = 0;
    std::uint8_t flagB = 0;

    // Keeps the first 4 characters of text (null gives an empty code).
    void SetCode(const char* text);
    // The segment record of the sequence file (start, length, code, flags).
    bool Write(IDataStream* stream) const;
};

// Only the attachment bit of its flags is stored in the file.
class SegmentClip final : public ClipBase<ISegmentClip> {
public:
    SegmentClip() : ClipBase(SegmentClipKind) {}

    bool AddSegment(const char* code, std::int32_t start, std::int32_t length, std::uint8_t flagA,
                    std::uint8_t flagB) override;
    bool ClearSegments() override {
        segments_.clear();
        return true;
    }
    void Rescale(std::int32_t newLength, std::int32_t oldLength) override;
    int SegmentIndexAt(std::uint32_t t) override;
    bool GetSegmentRange(int index, std::int32_t* start, std::int32_t* end) override;
    const char* GetSegmentCode(int index) override;
    bool SplitAt(std::int32_t t) override;
    bool SplitSegment(int index, std::int32_t offset) override;
    bool RemoveSegment(int index) override;
    bool SetSegmentLength(int index, std::int32_t length) override;

    const std::vector<Segment>& Segments() const { return segments_; }

private:
    void CopyContent(IClip* source) override;
    bool WriteBody(IDataStream* stream) override;
    void ReleaseContent() override { segments_.clear(); }
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    int Count() const { return static_cast<int>(segments_.size()); }

    std::vector<Segment> segments_;
};

}  // namespace Tavora
