#include "sequencer/sequence_input.h"

#include <algorithm>
#include <cstring>

namespace Tavora {

namespace {
// Long strings and arrays grow in pieces of this size, so a stream whose size
// is unknown cannot make a lying count allocate more than it delivers.
constexpr std::size_t kPiece = 64 * 1024;
}  // namespace

SequenceInput::SequenceInput(IDataStream* stream, std::uint32_t version)
    : stream_(stream), version_(version), left_(UINT64_MAX) {
    const std::int64_t size = stream->GetSize();
    const std::int64_t position = stream->Tell();
    if (size >= 0 && position >= 0) left_ = size >= position ? static_cast<std::uint64_t>(size - position) : 0;
}

bool SequenceInput::ReadBytes(void* buffer, std::size_t n) {
    if (n == 0) return true;
    if (!CanHold(n)) return false;
    auto* out = static_cast<unsigned char*>(buffer);
    while (n > 0) {
        const int chunk = static_cast<int>(std::min<std::size_t>(n, kPiece));
        if (stream_->Read(out, 1, chunk) != chunk) {
            left_ = 0;
            return false;
        }
        if (left_ != UINT64_MAX) left_ -= static_cast<std::uint64_t>(chunk);
        out += chunk;
        n -= static_cast<std::size_t>(chunk);
    }
    return true;
}

bool SequenceInput::ReadU32(std::uint32_t& value) {
    unsigned char b[4];
    if (!ReadBytes(b, 4)) return false;
    value = DecodeU32(b);
    return true;
}

bool SequenceInput::ReadU8(std::uint8_t& value) { return ReadBytes(&value, 1); }

bool SequenceInput::ReadFloats(std::vector<float>& values, std::uint32_t n) {
    if (!CanHold(4ull * n)) return false;
    values.clear();
    while (values.size() < n) {
        const std::size_t piece = std::min<std::size_t>(n - values.size(), kPiece / 4);
        const std::size_t at = values.size();
        values.resize(at + piece);
        unsigned char* bytes = reinterpret_cast<unsigned char*>(&values[at]);
        if (!ReadBytes(bytes, 4 * piece)) return false;
        for (std::size_t i = 0; i < piece; ++i) {
            const std::uint32_t bits = DecodeU32(bytes + 4 * i);
            std::memcpy(&values[at + i], &bits, 4);
        }
    }
    return true;
}

bool SequenceInput::ReadString(std::string& text, std::size_t keep) {
    std::uint32_t count;
    if (!ReadU32(count)) return false;
    if (!CanHold(count)) return false;
    const std::size_t kept = std::min<std::size_t>(count, keep);
    text.clear();
    while (text.size() < kept) {
        const std::size_t at = text.size();
        const std::size_t piece = std::min(kept - at, kPiece);
        text.resize(at + piece);
        if (!ReadBytes(&text[at], piece)) return false;
    }
    return Skip(count - kept);
}

bool SequenceInput::Skip(std::uint64_t n) {
    if (!CanHold(n)) return false;
    unsigned char scratch[4096];
    while (n > 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof scratch));
        if (!ReadBytes(scratch, chunk)) return false;
        n -= chunk;
    }
    return true;
}

}  // namespace Tavora
