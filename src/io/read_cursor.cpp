/*
 * Reads counted bytes, floats and text, taking stream data in bounded pieces. Block, Floats and
 * Text first check the count against what is left, then grow their output only a piece ahead of
 * the data, so a stream that ends early fails before the full count is requested. After a failure
 * the output may hold a partial result.
 */
#include "io/read_cursor.h"

#include <algorithm>

namespace Tavora {

namespace {
// What a growing block or string takes on at a time, and what one stream
// read asks for.
constexpr std::size_t kPiece = 64 * 1024;
}  // namespace

// The limit is what remains after the current position: size 100 at position 40 gives 60, and a
// position past the size gives 0.
ReadCursor ReadCursor::OverStream(IDataStream* stream) {
    const std::int64_t size = stream->GetSize();
    const std::int64_t position = stream->Tell();
    if (size < 0 || position < 0) return ReadCursor(stream, 0, kUnknown);
    return ReadCursor(stream, 0, size > position ? static_cast<std::uint64_t>(size - position) : 0);
}

bool ReadCursor::StreamBytes(unsigned char* out, std::size_t count) {
    if (!Has(count)) return false;
    while (count > 0) {
        const std::size_t piece = std::min(count, kPiece);
        // Read takes its count as an int; the piece size keeps the cast in range.
        const int read = stream_->Read(out, 1, static_cast<int>(piece));
        if (read != static_cast<int>(piece)) {
            // The stream held less than it claimed: nothing more follows.
            end_ = offset_;
            return false;
        }
        offset_ += piece;
        out += piece;
        count -= piece;
    }
    return true;
}

// Skips by reading into a scratch buffer, so it needs no Seek and notices a stream that ends
// early.
bool ReadCursor::StreamSkip(std::uint64_t count) {
    unsigned char scratch[4096];
    while (count > 0) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof scratch));
        if (!StreamBytes(scratch, piece)) return false;
        count -= piece;
    }
    return true;
}

bool ReadCursor::SeekTo(std::uint64_t offset) {
    if (end_ != kUnknown && offset > end_) return false;
    // Seek takes a signed offset, so larger values are refused before the cast. offset_ moves only
    // once the stream has moved.
    if (stream_ != nullptr && (offset > static_cast<std::uint64_t>(INT64_MAX) ||
                               !stream_->Seek(static_cast<std::int64_t>(offset), 0)))
        return false;
    offset_ = offset;
    return true;
}

bool ReadCursor::Block(std::vector<unsigned char>& out, std::uint64_t count) {
    if (!Has(count) || count > SIZE_MAX) return false;
    out.clear();
    if (stream_ == nullptr) {
        const unsigned char* at = nullptr;
        if (!View(static_cast<std::size_t>(count), at)) return false;
        out.assign(at, at + static_cast<std::size_t>(count));
        return true;
    }
    while (out.size() < count) {
        const std::size_t at = out.size();
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count - at, kPiece));
        out.resize(at + piece);
        if (!StreamBytes(out.data() + at, piece)) return false;
    }
    return true;
}

bool ReadCursor::Floats(std::vector<float>& out, std::uint64_t count) {
    // Dividing avoids an overflow of 4 * count: with 10 bytes left the limit is 2 floats.
    if (count > Left() / 4 || count > SIZE_MAX / 4) return false;
    out.clear();
    while (out.size() < count) {
        const std::size_t at = out.size();
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count - at, kPiece / 4));
        out.resize(at + piece);
        auto* bytes = reinterpret_cast<unsigned char*>(out.data() + at);
        if (!Bytes(bytes, 4 * piece)) return false;
        for (std::size_t i = 0; i < piece; ++i) {
            // Each word is loaded whole before its float is written over the same bytes, so the
            // conversion needs no second buffer.
            const std::uint32_t bits = ByteOrder::LoadU32(bytes + 4 * i);
            std::memcpy(&out[at + i], &bits, 4);
        }
    }
    return true;
}

bool ReadCursor::Text(std::string& out, std::uint64_t count, std::size_t keep) {
    if (!Has(count)) return false;
    const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(count, keep));
    out.clear();
    while (out.size() < kept) {
        const std::size_t at = out.size();
        const std::size_t piece = std::min(kept - at, kPiece);
        out.resize(at + piece);
        if (!Bytes(&out[at], piece)) return false;
    }
    // Consumes the full count whatever was kept: count 100 with keep 63 stores 63 and skips 37,
    // leaving the cursor at the next field.
    return Skip(count - kept);
}

}  // namespace Tavora
