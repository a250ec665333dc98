// A growable, writable byte stream in memory, for saving sequences and trees
// without files. It can be told to refuse writes after a number of bytes, so
// tests can show what a save does when its stream fails.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tavora/data_stream.h"

namespace Tavora::Testing {

// Seek origins: 0 from the start, 1 from the current position, 2 from the
// end; a position may pass the end (writing there fills the gap with zeros).
// Close does not destroy: the stream is an ordinary object of its owner.
class BufferStream final : public IDataStream {
public:
    BufferStream() = default;
    explicit BufferStream(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

    int Write(const void* buffer, int size, int count) override {
        if (buffer == nullptr || size <= 0 || count <= 0) return 0;
        std::size_t n = static_cast<std::size_t>(size) * static_cast<std::size_t>(count);
        if (position_ + n > writeLimit_) n = position_ < writeLimit_ ? writeLimit_ - position_ : 0;
        if (position_ + n > bytes_.size()) bytes_.resize(position_ + n);
        std::memcpy(bytes_.data() + position_, buffer, n);
        position_ += n;
        return static_cast<int>(n / static_cast<std::size_t>(size));
    }
    int Read(void* buffer, int size, int count) override {
        if (buffer == nullptr || size <= 0 || count <= 0 || position_ >= bytes_.size()) return 0;
        const std::size_t n = std::min(static_cast<std::size_t>(size) * static_cast<std::size_t>(count),
                                       bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return static_cast<int>(n / static_cast<std::size_t>(size));
    }
    bool Seek(int64_t offset, int origin) override {
        const int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(position_)
                                                           : static_cast<int64_t>(bytes_.size());
        if (base + offset < 0) return false;
        position_ = static_cast<std::size_t>(base + offset);
        return true;
    }
    int64_t Tell() override { return static_cast<int64_t>(position_); }
    int64_t GetSize() override { return static_cast<int64_t>(bytes_.size()); }
    const char* GetName() override { return ""; }
    void Close() override {}
    bool CloseAndDelete() override { return false; }

    // Writes are cut off once the stream would pass limit bytes.
    void LimitWrites(std::size_t limit) { writeLimit_ = limit; }
    const std::vector<unsigned char>& Bytes() const { return bytes_; }
    void Rewind() { position_ = 0; }

private:
    std::vector<unsigned char> bytes_;
    std::size_t position_ = 0;
    std::size_t writeLimit_ = SIZE_MAX;
};

}  // namespace Tavora::Testing
