// The reading side of the sequence file: the cursor over the stream, the
// file's version (later records' layout depends on it), and the first
// reason a read gave for refusing the file, with the offset it names (the
// readers' way of refusing input, io/read_error.h). No
// count or length read from the file is trusted before it is checked
// against what the stream can still hold; a stream of unknown size is read
// in bounded pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "io/read_cursor.h"
#include "io/read_error.h"
#include "tavora/data_stream.h"

namespace Tavora {

class SequenceInput {
public:
    // From the stream's position, which is offset 0 of the file.
    explicit SequenceInput(IDataStream* stream)
        : cursor_(ReadCursor::OverStream(stream)), sized_(cursor_.SizeKnown()) {}

    std::uint32_t Version() const { return version_; }
    void SetVersion(std::uint32_t version) { version_ = version; }
    std::uint64_t Offset() const { return cursor_.Offset(); }

    // Each read names the field it reads, for the message when the file
    // ends inside it; each returns false then.
    bool U32(std::uint32_t& value, const char* what) {
        const std::uint64_t at = cursor_.Offset();
        return cursor_.U32(value) || Short(what, 4, at);
    }
    bool U8(std::uint8_t& value, const char* what) {
        const std::uint64_t at = cursor_.Offset();
        return cursor_.U8(value) || Short(what, 1, at);
    }
    // A 32-byte record header.
    bool Words(std::uint32_t (&words)[8], const char* what);
    bool Floats(std::vector<float>& values, std::uint32_t count, const char* what);
    bool Block(std::vector<unsigned char>& bytes, std::uint32_t count, const char* what);
    // A string record: a u32 count, then that many bytes, of which the first
    // keep are stored and the rest skipped.
    bool String(std::string& text, const char* what, std::size_t keep = SIZE_MAX);
    bool Skip(std::uint64_t count, const char* what);
    // False, saying so, when count records of at least recordSize bytes
    // cannot follow; countAt is where the count was read.
    bool Room(std::uint64_t count, std::uint64_t recordSize, const char* records, std::uint64_t countAt);

    // Keeps the first reason; always false.
    bool Fail(std::string what, std::uint64_t at) { return errors_.Fail(std::move(what), at); }
    const std::optional<ReadError>& Error() const { return errors_.Error(); }

private:
    // The reason for a read of count bytes refused at offset at.
    bool Short(const char* what, std::uint64_t count, std::uint64_t at);

    ReadCursor cursor_;
    bool sized_;  // whether the stream could tell its size
    std::uint32_t version_ = 0;
    ReadErrorSlot errors_;
};

}  // namespace Tavora
