// The one reading position of every file reader, over a byte image in
// memory or over an IDataStream. A read never passes the end the cursor
// was given: it is refused, consuming nothing, and callers can say where.
// Over a stream whose size is unknown there is no end to check against;
// there, blocks and strings grow in bounded pieces as they are read, so a
// length in the file cannot make a reader hold more memory than the bytes
// that actually arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "io/byte_order.h"
#include "tavora/data_stream.h"

namespace Tavora {

class ReadCursor {
public:
    static constexpr std::uint64_t kUnknown = UINT64_MAX;

    // Over size bytes at data; offsets count from data.
    ReadCursor(const unsigned char* data, std::size_t size) : data_(data), end_(size) {}
    // Over a stream from its current position, which is offset start; the
    // input ends at offset end, or kUnknown.
    ReadCursor(IDataStream* stream, std::uint64_t start, std::uint64_t end)
        : stream_(stream), offset_(start), end_(end < start ? start : end) {}
    // Over a stream from its current position to its end, as far as the
    // stream can tell them; offsets count from that position.
    static ReadCursor OverStream(IDataStream* stream);

    std::uint64_t Offset() const { return offset_; }
    bool SizeKnown() const { return end_ != kUnknown; }
    // Bytes that can still follow; without a known size, more than any
    // count can ask for.
    std::uint64_t Left() const { return end_ - offset_; }
    bool Has(std::uint64_t count) const { return count <= Left(); }
    // How many records of at least recordSize bytes can still follow.
    std::uint64_t RoomFor(std::uint64_t recordSize) const { return Left() / recordSize; }

    bool Bytes(void* out, std::size_t count) {
        if (!Has(count)) return false;
        if (stream_ == nullptr) {
            if (count > 0) std::memcpy(out, data_ + offset_, count);
            offset_ += count;
            return true;
        }
        return StreamBytes(static_cast<unsigned char*>(out), count);
    }
    // The next count bytes in place; only over memory.
    bool View(std::size_t count, const unsigned char*& at) {
        if (stream_ != nullptr || !Has(count)) return false;
        at = data_ + offset_;
        offset_ += count;
        return true;
    }
    bool U8(std::uint8_t& value) { return Bytes(&value, 1); }
    bool U32(std::uint32_t& value) {
        if (stream_ == nullptr) {
            if (!Has(4)) return false;
            value = ByteOrder::LoadU32(data_ + offset_);
            offset_ += 4;
            return true;
        }
        unsigned char b[4];
        if (!StreamBytes(b, 4)) return false;
        value = ByteOrder::LoadU32(b);
        return true;
    }
    bool I32(std::int32_t& value) {
        std::uint32_t word = 0;
        if (!U32(word)) return false;
        value = static_cast<std::int32_t>(word);
        return true;
    }
    bool F32(float& value) {
        std::uint32_t word = 0;
        if (!U32(word)) return false;
        value = ByteOrder::FloatFromBits(word);
        return true;
    }
    // Skips count bytes; a stream is read through, so it only has to move
    // forward.
    bool Skip(std::uint64_t count) {
        if (!Has(count)) return false;
        if (stream_ != nullptr && count > 0) return StreamSkip(count);
        offset_ += count;
        return true;
    }
    // Moves to offset, which must lie within the input; a stream is sought.
    bool SeekTo(std::uint64_t offset);

    // count bytes into out, which ends up holding exactly them.
    bool Block(std::vector<unsigned char>& out, std::uint64_t count);
    // count floats into out.
    bool Floats(std::vector<float>& out, std::uint64_t count);
    // count bytes of which the first keep end up in out, the rest skipped.
    bool Text(std::string& out, std::uint64_t count, std::size_t keep = SIZE_MAX);

private:
    bool StreamBytes(unsigned char* out, std::size_t count);
    bool StreamSkip(std::uint64_t count);

    const unsigned char* data_ = nullptr;
    IDataStream* stream_ = nullptr;
    std::uint64_t offset_ = 0;
    std::uint64_t end_;
};

}  // namespace Tavora
