/*
 * Encodes values into bytes through ByteOrder and passes them to WriteAll, which treats a short
 * write as failure. RecordWriter handles records whose header depends on the body: construct it,
 * write the body, ask BodySize, then call Finish with the completed words.
 */
#include "sequencer/sequence_output.h"

#include <cstring>
#include <vector>

#include "io/byte_order.h"

namespace Tavora {

namespace {
constexpr int kHeaderSize = 32;

bool WriteAll(IDataStream* stream, const void* bytes, int n) {
    // The n == 0 test lets WriteString pass a null text and WriteFloats an empty buffer without
    // touching the stream.
    return n == 0 || stream->Write(bytes, 1, n) == n;
}
}  // namespace

bool WriteU32(IDataStream* stream, std::uint32_t value) {
    unsigned char b[4];
    ByteOrder::StoreU32(b, value);
    return WriteAll(stream, b, 4);
}

bool WriteU8(IDataStream* stream, std::uint8_t value) { return WriteAll(stream, &value, 1); }

bool WriteFloats(IDataStream* stream, const float* values, int n) {
    std::vector<unsigned char> bytes(4 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        ByteOrder::StoreU32(&bytes[4 * static_cast<std::size_t>(i)], ByteOrder::BitsFromFloat(values[i]));
    }
    return WriteAll(stream, bytes.data(), static_cast<int>(bytes.size()));
}

bool WriteString(IDataStream* stream, const char* text) {
    const std::size_t length = text != nullptr ? std::strlen(text) : 0;
    // WriteAll takes an int, so a longer text is refused before its count is written.
    if (length > 0x7FFFFFFF) return false;
    return WriteU32(stream, static_cast<std::uint32_t>(length)) &&
           WriteAll(stream, text, static_cast<int>(length));
}

bool WriteAttachment(IDataStream* stream, Attachment* attachment) {
    // A negative size is stored as 0 and no bytes follow. A size of 5 gives a record of 13 bytes:
    // kind, size and the 5 bytes.
    const int size = attachment->GetSize();
    if (!WriteU32(stream, static_cast<std::uint32_t>(attachment->GetKind())) ||
        !WriteU32(stream, static_cast<std::uint32_t>(size > 0 ? size : 0)))
        return false;
    if (size <= 0) return true;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    attachment->CopyData(bytes.data());
    return WriteAll(stream, bytes.data(), size);
}

RecordWriter::RecordWriter(IDataStream* stream) : stream_(stream), start_(stream->Tell()) {
    ok_ = start_ >= 0 && stream_->Seek(kHeaderSize, 1);
}

std::int64_t RecordWriter::BodySize() const {
    const std::int64_t end = stream_->Tell();
    return end < 0 ? -1 : end - start_ - kHeaderSize;
}

bool RecordWriter::Finish(const std::uint32_t (&header)[8]) {
    if (!ok_) return false;
    // The end is noted before seeking back. With start_ at 100 and a body of 20 bytes, end is 152;
    // the header fills 100 to 131 and the stream returns to 152 for the next record. A negative
    // Tell also fails the test below.
    const std::int64_t end = stream_->Tell();
    if (end < start_ + kHeaderSize) return false;
    unsigned char bytes[kHeaderSize];
    for (int i = 0; i < 8; ++i) ByteOrder::StoreU32(&bytes[4 * i], header[i]);
    return stream_->Seek(start_, 0) && WriteAll(stream_, bytes, kHeaderSize) && stream_->Seek(end, 0);
}

}  // namespace Tavora
