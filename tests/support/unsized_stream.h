// A host's read-only stream that cannot tell its size (GetSize gives -1), as
// a pipe or a network stream would: readers get no end to check lengths
// against and must not trust them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tavora/data_stream.h"

namespace Tavora::Testing {

class UnsizedStream final : public IDataStream {
public:
    explicit UnsizedStream(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

    int Write(const void*, int, int) override { return 0; }
    int Read(void* buffer, int size, int count) override {
        if (buffer == nullptr || size <= 0 || count <= 0 || position_ >= bytes_.size()) return 0;
        const std::size_t n = std::min(static_cast<std::size_t>(size) * static_cast<std::size_t>(count),
                                       bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return static_cast<int>(n / static_cast<std::size_t>(size));
    }
    // Only forward, like a pipe.
    bool Seek(int64_t offset, int origin) override {
        const int64_t target = origin == 1 ? static_cast<int64_t>(position_) + offset : offset;
        if (origin > 1 || target < static_cast<int64_t>(position_)) return false;
        position_ = std::min(static_cast<std::size_t>(target), bytes_.size());
        return true;
    }
    int64_t Tell() override { return static_cast<int64_t>(position_); }
    int64_t GetSize() override { return -1; }
    const char* GetName() override { return ""; }
    void Close() override {}
    bool CloseAndDelete() override { return false; }

private:
    std::vector<unsigned char> bytes_;
    std::size_t position_ = 0;
};

}  // namespace Tavora::Testing
