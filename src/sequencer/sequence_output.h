// The writing side of the sequence file. Every record starts with a 32-byte
// header whose sizes are known only once the body is written: the writer
// reserves the header, writes the body, then goes back to fill it in. Every
// write is checked, so a stream that refuses bytes fails the save.
#pragma once

#include <cstdint>

#include "tavora/attachment.h"
#include "tavora/data_stream.h"

namespace Tavora {

bool WriteU32(IDataStream* stream, std::uint32_t value);
bool WriteU8(IDataStream* stream, std::uint8_t value);
bool WriteFloats(IDataStream* stream, const float* values, int n);
// A string record: the byte count, then the bytes; null is written as empty.
bool WriteString(IDataStream* stream, const char* text);
// The attachment record: kind, size, then the bytes.
bool WriteAttachment(IDataStream* stream, Attachment* attachment);

// One record with a 32-byte header in front of its body.
class RecordWriter {
public:
    // Remembers the position and moves past the header's room.
    explicit RecordWriter(IDataStream* stream);
    bool Ok() const { return ok_; }
    // Bytes of body written since the header's room, or -1 when the
    // position cannot be told.
    std::int64_t BodySize() const;
    // Goes back, writes the header (eight words) and returns to the end.
    bool Finish(const std::uint32_t (&header)[8]);

private:
    IDataStream* stream_;
    std::int64_t start_;
    bool ok_;
};

}  // namespace Tavora
