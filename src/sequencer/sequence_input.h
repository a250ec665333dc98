// The reading side of the sequence file: a cursor over an IDataStream that
// knows the file's version and how many bytes the stream can still hold, so
// that no count or length read from the file is trusted before it is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tavora/data_stream.h"

namespace Tavora {

// The little-endian 32-bit value at b.
inline std::uint32_t DecodeU32(const unsigned char* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

class SequenceInput {
public:
    // The bytes left are taken from the stream's size and position; a stream
    // that cannot tell them is read without that bound, in bounded pieces.
    SequenceInput(IDataStream* stream, std::uint32_t version);

    std::uint32_t Version() const { return version_; }
    void SetVersion(std::uint32_t version) { version_ = version; }

    // False when the stream ends first.
    bool ReadU32(std::uint32_t& value);
    bool ReadU8(std::uint8_t& value);
    bool ReadBytes(void* buffer, std::size_t n);
    // n floats into values (resized).
    bool ReadFloats(std::vector<float>& values, std::uint32_t n);
    // A string record: a u32 count, then that many bytes, of which the first
    // keep are stored and the rest skipped.
    bool ReadString(std::string& text, std::size_t keep = SIZE_MAX);
    // Skips n bytes by reading them (the stream only has to move forward).
    bool Skip(std::uint64_t n);

    // False when fewer than n bytes can still be in the stream.
    bool CanHold(std::uint64_t n) const { return n <= left_; }

private:
    IDataStream* stream_;
    std::uint32_t version_;
    std::uint64_t left_;  // UINT64_MAX when unknown
};

}  // namespace Tavora
