// Helpers for sequencer tests: clips made in one line, owned sequencers and
// tracks, a writer of sequence file bytes by hand, and saving to memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sequencer/clip_factory.h"
#include "sequencer/track_impl.h"
#include "support/buffer_stream.h"
#include "support/released.h"
#include "tavora/sequencer.h"

namespace Tavora::Testing {

using SequencerPtr = Owned<ISequencer>;
inline SequencerPtr NewSequencer() { return SequencerPtr(ISequencer::Create()); }

using TrackPtr = Owned<ITrack>;

// A curve clip [start, start + duration) whose curve is the constant percent.
inline IClip* NewCurve(const char* name, std::uint32_t start, std::uint32_t duration, float percent = 50.0f) {
    IClip* clip = CreateClip(CurveClipKind, name);
    const float xs[3] = {0.0f, 0.5f, 1.0f};
    const float ys[3] = {percent, percent, percent};
    clip->SetPoints(3, xs, ys);
    clip->SetStart(start);
    clip->SetDuration(duration);
    return clip;
}

inline IClip* NewText(const char* text, std::uint32_t start, std::uint32_t duration) {
    IClip* clip = CreateClip(TextClipKind, "text");
    clip->SetText(text);
    clip->SetStart(start);
    clip->SetDuration(duration);
    return clip;
}

// An enabled track holding the clips (each must fit).
inline Track* NewTrack(const char* name, std::vector<IClip*> clips) {
    Track* track = Track::Create();
    track->SetName(name);
    for (IClip* clip : clips) EXPECT_TRUE(track->AddClip(clip));
    return track;
}

// The sequencer's file, saved to memory.
inline std::vector<unsigned char> Save(ISequencer* s, ITrack* only = nullptr) {
    BufferStream stream;
    EXPECT_TRUE(s->SaveToStream(&stream, only, nullptr, nullptr));
    return stream.Bytes();
}

inline bool Load(ISequencer* s, const std::vector<unsigned char>& bytes, ITrack* anchor = nullptr) {
    return s->LoadFromMemory(anchor, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
}

// Sequence file bytes written by hand, little-endian.
class FileBytes {
public:
    FileBytes& U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
    FileBytes& U8(std::uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    FileBytes& F32(float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return U32(bits);
    }
    FileBytes& Str(const std::string& s) {
        U32(static_cast<std::uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    FileBytes& Zeros(int n) {
        bytes.insert(bytes.end(), static_cast<std::size_t>(n), 0);
        return *this;
    }
    // A file header with dataLength 0 (readers ignore it).
    FileBytes& FileHeader(std::uint32_t version, std::uint32_t length, std::uint32_t tracks,
                          std::uint32_t extraSize = 0) {
        return U32(0x46534D4D).U32(version).U32(0).U32(length).U32(tracks).U32(extraSize).Zeros(8);
    }
    FileBytes& TrackHeader(std::uint32_t flags, std::uint32_t clips) {
        return U32(flags).U32(0).U32(clips).U32(0).Zeros(16);
    }
    FileBytes& ClipHeader(std::uint32_t kind, std::uint32_t flags, std::uint32_t start, std::uint32_t duration) {
        return U32(kind).U32(flags).U32(0).U32(start).U32(duration).Zeros(12);
    }

    std::vector<unsigned char> bytes;
};

}  // namespace Tavora::Testing
