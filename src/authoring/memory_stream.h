// A growable byte stream in memory that the engine's writers save into.
#pragma once

#include <cstdint>
#include <vector>

#include "tavora/data_stream.h"

namespace Tavora::Authoring {

// Seek origins 0 (start), 1 (current) and 2 (end); a position may pass the
// end, and writing there fills the gap with zeros (the writers reserve
// record headers this way). Close does nothing: the stream belongs to its
// owner.
class MemoryStream final : public IDataStream {
public:
    int Write(const void* buffer, int size, int count) override;
    int Read(void* buffer, int size, int count) override;
    bool Seek(int64_t offset, int origin) override;
    int64_t Tell() override { return static_cast<int64_t>(position_); }
    int64_t GetSize() override { return static_cast<int64_t>(bytes_.size()); }
    const char* GetName() override { return ""; }
    void Close() override {}
    bool CloseAndDelete() override { return false; }

    std::vector<unsigned char> Take() { return std::move(bytes_); }

private:
    std::vector<unsigned char> bytes_;
    std::size_t position_ = 0;
};

}  // namespace Tavora::Authoring
