// A read-only stream over a mapped file or over a memory block of the host's.
#pragma once

#include <cstdint>

#include "platform/files.h"
#include "tavora/data_stream.h"

namespace Tavora {

// Writing is refused. Seek origins: 1 from the current position, 2 from the
// end, any other value from the start; a position may lie anywhere from 0 to
// the size.
class MappedStream final : public IDataStream {
public:
    // Maps the file at path. The stream exists even when the mapping failed
    // (GetData then gives null); null only for a path longer than 259
    // characters or when memory runs out.
    static MappedStream* OpenFile(const char* path);
    // Borrows the block: it must stay valid and unchanged until Close.
    static MappedStream* OverMemory(const void* data, int size);

    int Write(const void* buffer, int size, int count) override;
    int Read(void* buffer, int size, int count) override;
    bool Seek(int64_t offset, int origin) override;
    int64_t Tell() override { return position_; }
    int64_t GetSize() override { return size_; }
    const char* GetName() override { return name_; }
    void Close() override;
    bool CloseAndDelete() override { return false; }

    // The mapped bytes or the host's block; null when the file could not be
    // mapped.
    const void* GetData() const { return data_; }

private:
    MappedStream() { name_[0] = '\0'; }
    ~MappedStream() = default;

    Platform::MappedView view_;  // only for a mapped file
    const unsigned char* data_ = nullptr;
    int64_t position_ = 0;
    int64_t size_ = 0;
    char name_[Platform::kMaxPath + 1];
};

}  // namespace Tavora
