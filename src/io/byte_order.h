// The byte order of every file format of the engine: 32-bit words are
// stored little-endian, floats as the bits of an IEEE single.
#pragma once

#include <bit>
#include <cstdint>

namespace Tavora::ByteOrder {

inline std::uint32_t LoadU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void StoreU32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline float FloatFromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
inline std::uint32_t BitsFromFloat(float f) { return std::bit_cast<std::uint32_t>(f); }

}  // namespace Tavora::ByteOrder
