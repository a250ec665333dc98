// Reading and writing little-endian fields of a byte image. The reading
// cursor never passes the end it was given: a read that would is refused
// with the offset where it was attempted, so callers can say where an image
// ran short.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "math/math3d_ops.h"

namespace Tavora {

class ByteCursor {
public:
    ByteCursor(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Offset() const { return offset_; }

    std::size_t Left() const { return size_ - offset_; }
    bool Has(std::size_t count) const { return count <= Left(); }
    // How many records of at least recordSize bytes can still follow.
    std::size_t RoomFor(std::size_t recordSize) const { return Left() / recordSize; }

    // Each read returns false, consuming nothing, when the field would pass
    // the end.
    bool Skip(std::size_t count) {
        if (!Has(count)) return false;
        offset_ += count;
        return true;
    }
    bool Bytes(std::size_t count, const unsigned char*& at) {
        if (!Has(count)) return false;
        at = data_ + offset_;
        offset_ += count;
        return true;
    }
    bool U8(std::uint8_t& value) {
        if (!Has(1)) return false;
        value = data_[offset_++];
        return true;
    }
    bool U32(std::uint32_t& value) {
        if (!Has(4)) return false;
        const unsigned char* p = data_ + offset_;
        value = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        offset_ += 4;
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
        value = std::bit_cast<float>(word);
        return true;
    }
    bool Vector(Math3D::Vec3& v) { return F32(v.x) && F32(v.y) && F32(v.z); }
    bool Matrix(Math3D::Matrix43& m) {
        if (!Has(48)) return false;
        for (float& e : m.m) F32(e);
        return true;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// Appends little-endian fields at a position, or only counts them when the
// destination is null, so that sizing and writing share one walk.
class ByteWriter {
public:
    explicit ByteWriter(unsigned char* out) : out_(out) {}

    std::size_t Written() const { return written_; }

    void Bytes(const void* bytes, std::size_t count) {
        if (out_ != nullptr && count > 0) std::memcpy(out_ + written_, bytes, count);
        written_ += count;
    }
    void U8(std::uint8_t value) { Bytes(&value, 1); }
    void U32(std::uint32_t value) {
        const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                        static_cast<unsigned char>(value >> 16),
                                        static_cast<unsigned char>(value >> 24)};
        Bytes(bytes, 4);
    }
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void F32(float value) { U32(std::bit_cast<std::uint32_t>(value)); }
    void Vector(Math3D::Vec3 v) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Matrix(const Math3D::Matrix43& m) {
        for (float e : m.m) F32(e);
    }

private:
    unsigned char* out_;
    std::size_t written_ = 0;
};

}  // namespace Tavora
