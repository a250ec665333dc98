// Writing the little-endian fields of a model image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "io/byte_order.h"
#include "math/math3d_ops.h"

namespace Tavora {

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
        unsigned char bytes[4];
        ByteOrder::StoreU32(bytes, value);
        Bytes(bytes, 4);
    }
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void F32(float value) { U32(ByteOrder::BitsFromFloat(value)); }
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
