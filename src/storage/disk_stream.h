// A stream over a buffered disk file.
#pragma once

#include <cstdio>
#include <string>

#include "tavora/data_stream.h"

namespace Tavora {

// Seek origins: 0 from the start, 1 from the current position, any other
// value from the end.
class DiskStream final : public IDataStream {
public:
    // Opens path with the stdio mode ("rb", "rb+", "wb"); null when the file
    // cannot be opened or memory runs out.
    static DiskStream* Open(const char* path, const char* mode);
    // A stream over a file already open under path; the stream closes it.
    // Null, with the file closed, when memory runs out.
    static DiskStream* Adopt(std::FILE* file, const char* path);

    int Write(const void* buffer, int size, int count) override;
    int Read(void* buffer, int size, int count) override;
    bool Seek(int64_t offset, int origin) override;
    int64_t Tell() override;
    int64_t GetSize() override;
    const char* GetName() override { return name_.c_str(); }
    void Close() override;
    bool CloseAndDelete() override;

    // Closes and destroys the stream; false when a write to it failed or its
    // buffered bytes could not be written out. Savers use it to know the
    // file is complete before they move it into place.
    bool CloseChecked();

private:
    DiskStream(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}
    ~DiskStream() = default;

    std::FILE* file_;
    std::string name_;
};

}  // namespace Tavora
