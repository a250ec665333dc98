// A host's read-only stream that cannot tell its size (GetSize gives -1), as
// a pipe or a network stream would: readers get no end to check lengths
// against and must not trust them.
#pragma once

#include <cstdint>
#include <vector>

#include "support/buffer_stream.h"
#include "tavora/data_stream.h"

namespace Tavora::Testing {

class UnsizedStream final : public IDataStream {
public:
    explicit UnsizedStream(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

    int Write(const void*, int, int) override { return 0; }
    int Read(void* buffer, int size, int count) override { return bytes_.Read(buffer, size, count); }
    // Only forward, like a pipe.
    bool Seek(int64_t offset, int origin) override {
        const int64_t target = origin == 1 ? bytes_.Tell() + offset : offset;
        return origin <= 1 && target >= bytes_.Tell() && bytes_.Seek(target, 0);
    }
    int64_t Tell() override { return bytes_.Tell(); }
    int64_t GetSize() override { return -1; }
    const char* GetName() override { return ""; }
    void Close() override {}
    bool CloseAndDelete() override { return false; }

private:
    BufferStream bytes_;
};

}  // namespace Tavora::Testing
