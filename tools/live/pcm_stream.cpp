/*
 * Turns bytes into 16-bit samples with a state machine that gives the same result however the
 * input is split. Feed queues bytes in pending_ and repeats Step until it makes no progress; a
 * stage short of bytes leaves them for the next call. WAV goes through chunk headers, the format
 * and skipped chunks before its samples, while raw PCM goes from detection straight to samples.
 * Finish settles what the end of the stream leaves over.
 */
#include "live/pcm_stream.h"

#include <algorithm>
#include <cstring>

#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

constexpr int kMinRate = 4000, kMaxRate = 192000, kMaxChannels = 16;
// Chunks before the audio (metadata) of more than this are not a stream
// that will start soon.
constexpr std::uint64_t kMaxSkipped = 1u << 20;
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFFu;

// The casts come before the shifts because a byte of 128 or more, shifted by 24, would not fit a
// signed int.
std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace

PcmStreamReader::PcmStreamReader(std::string name, int rate, int channels)
    : name_(std::move(name)), rate_(rate), channels_(channels) {}

void PcmStreamReader::Fail(const std::string& what) const {
    throw ToolError(name_ + ": byte " + std::to_string(offset_) + ": " + what);
}

void PcmStreamReader::Feed(const std::uint8_t* bytes, std::size_t count, std::vector<std::int16_t>& out) {
    if (stage_ == Stage::Done) return;
    pending_.insert(pending_.end(), bytes, bytes + count);
    Stage before;
    std::size_t size;
    // A change of stage counts as progress even when no byte is used: detection leaves its four
    // bytes in place for the next stage to read. A step that changes neither needs more input,
    // which ends the loop.
    do {
        before = stage_;
        size = pending_.size();
        Step(out);
    } while (stage_ != Stage::Done && (stage_ != before || pending_.size() != size) && !pending_.empty());
}

void PcmStreamReader::Step(std::vector<std::int16_t>& out) {
    auto consume = [&](std::size_t n) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        offset_ += n;
    };
    switch (stage_) {
        case Stage::Detect:
            if (pending_.size() < 4) return;
            wav_ = std::memcmp(pending_.data(), "RIFF", 4) == 0;
            stage_ = wav_ ? Stage::RiffHeader : Stage::Samples;
            return;
        case Stage::RiffHeader:
            if (pending_.size() < 12) return;
            if (std::memcmp(pending_.data() + 8, "WAVE", 4) != 0) Fail("a RIFF stream that is not WAVE audio");
            consume(12);
            stage_ = Stage::ChunkHeader;
            return;
        case Stage::ChunkHeader: ReadChunkHeader(); return;
        case Stage::Format: ReadFormat(); return;
        case Stage::Skip: {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunkLeft_, pending_.size()));
            consume(n);
            chunkLeft_ -= n;
            if (chunkLeft_ == 0) stage_ = Stage::ChunkHeader;
            return;
        }
        case Stage::Samples: {
            const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels_);
            std::size_t usable = pending_.size();
            if (!toEnd_ && wav_) usable = static_cast<std::size_t>(std::min<std::uint64_t>(usable, chunkLeft_));
            // An incomplete frame stays pending: of 10 stereo bytes, 8 are used now and 2 wait for
            // the next call.
            usable -= usable % frameBytes;
            for (std::size_t i = 0; i < usable; i += 2) out.push_back(static_cast<std::int16_t>(Le16(&pending_[i])));
            consume(usable);
            if (wav_ && !toEnd_) {
                // A stereo data chunk of 10 bytes leaves 2 here, less than a frame of 4. That ends
                // the audio too, since the rest of the chunk can never complete a frame.
                chunkLeft_ -= usable;
                // What follows the audio (other chunks) is not read.
                if (chunkLeft_ < frameBytes) stage_ = Stage::Done;
            }
            return;
        }
        case Stage::Done: return;
    }
}

void PcmStreamReader::ReadChunkHeader() {
    if (pending_.size() < 8) return;
    const std::string id(reinterpret_cast<const char*>(pending_.data()), 4);
    const std::uint32_t size = Le32(pending_.data() + 4);
    if (id == "data") {
        if (!formatSeen_) Fail("the WAV audio comes before its \"fmt \" chunk");
        toEnd_ = size == 0 || size == kUnknownSize;
        chunkLeft_ = size;
        stage_ = Stage::Samples;
    } else if (id == "fmt ") {
        if (formatSeen_) Fail("a second \"fmt \" chunk");
        if (size < 16 || size > 1024) Fail("a \"fmt \" chunk of " + std::to_string(size) + " bytes (16 to 1024 expected)");
        // Chunks are padded to an even length and size does not count the pad byte: a size of 17
        // takes 18 bytes.
        chunkLeft_ = size + (size & 1u);
        stage_ = Stage::Format;
    } else {
        for (char c : id)
            if (c < 32 || c > 126) Fail("not a WAV chunk header");
        // Widened before the pad is added, as 0xFFFFFFFF plus 1 would wrap to 0 in 32 bits. The
        // running total is checked before the chunk is skipped, so an oversized one fails at its
        // header.
        chunkLeft_ = static_cast<std::uint64_t>(size) + (size & 1u);
        skipped_ += chunkLeft_;
        if (skipped_ > kMaxSkipped) Fail("more than 1 MB of chunks before the audio");
        stage_ = Stage::Skip;
    }
    pending_.erase(pending_.begin(), pending_.begin() + 8);
    offset_ += 8;
}

void PcmStreamReader::ReadFormat() {
    if (pending_.size() < chunkLeft_) return;
    const std::uint8_t* p = pending_.data();
    const std::uint16_t tag = Le16(p), channels = Le16(p + 2), blockAlign = Le16(p + 12), bits = Le16(p + 14);
    const std::uint32_t rate = Le32(p + 4), byteRate = Le32(p + 8);
    // WAVE_FORMAT_EXTENSIBLE names its sample format in a GUID whose first
    // two bytes are the format tag.
    const bool extensible = tag == 0xFFFE && chunkLeft_ >= 40;
    if (tag != 1 && !(extensible && Le16(p + 24) == 1)) Fail("WAV audio that is not PCM (format " + std::to_string(tag) + ")");
    if (bits != 16) Fail("WAV audio of " + std::to_string(bits) + " bits a sample (16 expected)");
    if (channels < 1 || channels > kMaxChannels)
        Fail("WAV audio with " + std::to_string(channels) + " channels (1 to " + std::to_string(kMaxChannels) + " expected)");
    if (rate < kMinRate || rate > kMaxRate)
        Fail("WAV audio at " + std::to_string(rate) + " Hz (" + std::to_string(kMinRate) + " to " + std::to_string(kMaxRate) + " expected)");
    // The range checks above keep the product within 32 bits. Stereo at 16000 Hz needs a
    // blockAlign of 4 and a byteRate of 64000.
    if (blockAlign != 2u * channels || byteRate != rate * blockAlign) Fail("a \"fmt \" chunk whose sizes do not agree");
    rate_ = static_cast<int>(rate);
    channels_ = channels;
    formatSeen_ = true;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(chunkLeft_));
    offset_ += chunkLeft_;
    stage_ = Stage::ChunkHeader;
}

void PcmStreamReader::Finish(std::vector<std::int16_t>& out) {
    if (stage_ == Stage::Done) return;
    // Fewer than four bytes came in all, too few to tell a WAV stream, so they are read as raw: 2
    // mono bytes are one sample. An empty stream passes with no samples.
    if (stage_ == Stage::Detect) {
        stage_ = Stage::Samples;
        Step(out);
    }
    if (stage_ != Stage::Samples && (wav_ || !pending_.empty())) {
        if (wav_) Fail("the stream ends inside the WAV header");
        Fail("the stream ends inside a sample");
    }
    // A WAV data chunk that stops short of its declared size is accepted if it stops between
    // frames. On failure the stage stays Samples, so FormatKnown() still holds and the caller can
    // use what was appended.
    if (!pending_.empty()) Fail("the stream ends inside a sample frame (" + std::to_string(pending_.size()) + " bytes left)");
    stage_ = Stage::Done;
}

}  // namespace Tavora::Tool
