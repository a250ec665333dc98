// Little-endian fields over an IDataStream, for the tree file reader and
// writer. Every read either fills its target completely or fails.
#pragma once

#include <cstdint>
#include <cstring>

#include "tavora/data_stream.h"

namespace Tavora::TreeIo {

inline bool ReadBytes(IDataStream* stream, void* buffer, int64_t size) {
    if (size < 0 || size > 0x7FFFFFFF) return false;
    if (size == 0) return true;
    return stream->Read(buffer, 1, static_cast<int>(size)) == static_cast<int>(size);
}

inline uint32_t DecodeU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline void EncodeU32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline float FloatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline uint32_t BitsFromFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// A read position inside [position, end) of a stream: reads past end fail
// before anything is read.
class Cursor {
public:
    Cursor(IDataStream* stream, int64_t position, int64_t end) : stream_(stream), position_(position), end_(end) {}

    int64_t Position() const { return position_; }
    int64_t Left() const { return end_ - position_; }

    bool Bytes(void* buffer, int64_t size) {
        if (size < 0 || size > Left() || !ReadBytes(stream_, buffer, size)) return false;
        position_ += size;
        return true;
    }
    bool U32(uint32_t& value) {
        unsigned char bytes[4];
        if (!Bytes(bytes, 4)) return false;
        value = DecodeU32(bytes);
        return true;
    }
    bool Float(float& value) {
        uint32_t bits = 0;
        if (!U32(bits)) return false;
        value = FloatFromBits(bits);
        return true;
    }
    bool Skip(int64_t size) {
        if (size < 0 || size > Left()) return false;
        if (size > 0 && !stream_->Seek(position_ + size, 0)) return false;
        position_ += size;
        return true;
    }
    // A string field into a buffer of capacity bytes: the first
    // capacity - 1 bytes are kept and terminated, the rest is skipped.
    bool String(char* buffer, int64_t capacity) {
        uint32_t length = 0;
        if (!U32(length) || length > Left()) return false;
        const int64_t kept = length < capacity ? length : capacity - 1;
        if (!Bytes(buffer, kept)) return false;
        buffer[kept] = '\0';
        return Skip(static_cast<int64_t>(length) - kept);
    }

private:
    IDataStream* stream_;
    int64_t position_;
    int64_t end_;
};

}  // namespace Tavora::TreeIo
