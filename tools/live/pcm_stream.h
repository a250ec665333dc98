// Audio arriving on a byte stream, in pieces of any size: raw 16-bit
// little-endian PCM of a given rate and channel count, or a WAV stream,
// told by its "RIFF" start. The WAV header is checked as it arrives (16-bit
// PCM, a rate and channel count in range, consistent sizes); a stream
// writer that does not know the length yet may give the data chunk a size
// of 0 or 0xFFFFFFFF, and then the audio runs to the end of the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tavora::Tool {

class PcmStreamReader {
public:
    // name goes into messages ("standard input"); rate and channels are
    // those of raw PCM, a WAV header gives its own.
    PcmStreamReader(std::string name, int rate, int channels);

    // Appends the whole sample frames (interleaved) the bytes complete to
    // out; a sample split between two calls is joined. Throws a ToolError
    // naming the stream, the byte and what is wrong with a WAV header.
    void Feed(const std::uint8_t* bytes, std::size_t count, std::vector<std::int16_t>& out);
    // The end of the stream: appends what raw PCM shorter than a WAV
    // header's start held. Throws a ToolError when the stream ends inside
    // the WAV header or inside a sample frame.
    void Finish(std::vector<std::int16_t>& out);

    // Known once FormatKnown(): raw from the start, WAV after its header.
    bool FormatKnown() const { return stage_ == Stage::Samples || stage_ == Stage::Done; }
    bool IsWav() const { return wav_; }
    int Rate() const { return rate_; }
    int Channels() const { return channels_; }

private:
    enum class Stage { Detect, RiffHeader, ChunkHeader, Format, Skip, Samples, Done };
    void Step(std::vector<std::int16_t>& out);
    void ReadChunkHeader();
    void ReadFormat();
    [[noreturn]] void Fail(const std::string& what) const;

    std::string name_;
    int rate_, channels_;
    bool wav_ = false, formatSeen_ = false, toEnd_ = false;
    Stage stage_ = Stage::Detect;
    std::vector<std::uint8_t> pending_;  // bytes not yet used
    std::uint64_t offset_ = 0;           // of pending_'s first byte in the stream
    std::uint64_t chunkLeft_ = 0;        // bytes of the current chunk still to come
    std::uint64_t skipped_ = 0;          // bytes of chunks skipped before the audio
};

}  // namespace Tavora::Tool
