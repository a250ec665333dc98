/*
 * Turns failed cursor reads of sequence file fields into a recorded reason and a false result.
 * Each read notes its offset first, so the error names where the field begins, wherever the cursor
 * ends up.
 */
#include "sequencer/sequence_input.h"

namespace Tavora {

// Returns false like Fail, so callers can chain it after a read with ||. Only a sized stream can
// say how many bytes were left.
bool SequenceInput::Short(const char* what, std::uint64_t count, std::uint64_t at) {
    if (sized_) return Fail(ShortFieldMessage(what, count, cursor_.Left()), at);
    return Fail(std::string("the stream ends inside ") + what, at);
}

bool SequenceInput::Words(std::uint32_t (&words)[8], const char* what) {
    const std::uint64_t at = cursor_.Offset();
    unsigned char b[32];
    // A short read returns before words is touched.
    if (!cursor_.Bytes(b, sizeof b)) return Short(what, sizeof b, at);
    for (int i = 0; i < 8; ++i) words[i] = ByteOrder::LoadU32(b + 4 * i);
    return true;
}

bool SequenceInput::Floats(std::vector<float>& values, std::uint32_t count, const char* what) {
    const std::uint64_t at = cursor_.Offset();
    // 4ull keeps the byte count in 64 bits: 0x40000000 floats give 4294967296, not 0.
    return cursor_.Floats(values, count) || Short(what, 4ull * count, at);
}

bool SequenceInput::Block(std::vector<unsigned char>& bytes, std::uint32_t count, const char* what) {
    const std::uint64_t at = cursor_.Offset();
    return cursor_.Block(bytes, count) || Short(what, count, at);
}

bool SequenceInput::String(std::string& text, const char* what, std::size_t keep) {
    const std::uint64_t countAt = cursor_.Offset();
    std::uint32_t count = 0;
    if (!U32(count, what)) return false;
    // An impossible count is blamed on the count's own offset, bytes that run out later on theirs.
    if (!cursor_.Has(count)) return Fail(NoRoomForBytesMessage(what, count, cursor_.Left()), countAt);
    const std::uint64_t at = cursor_.Offset();
    return cursor_.Text(text, count, keep) || Short(what, count, at);
}

bool SequenceInput::Skip(std::uint64_t count, const char* what) {
    const std::uint64_t at = cursor_.Offset();
    return cursor_.Skip(count) || Short(what, count, at);
}

bool SequenceInput::Room(std::uint64_t count, std::uint64_t recordSize, const char* records, std::uint64_t countAt) {
    // Comparing counts avoids a product of count and recordSize that could overflow.
    if (count <= cursor_.RoomFor(recordSize)) return true;
    if (recordSize == 1) return Fail(NoRoomForBytesMessage(records, count, cursor_.Left()), countAt);
    return Fail(NoRoomMessage(count, records, recordSize, cursor_.Left()), countAt);
}

}  // namespace Tavora
