/*
 * Serves reads from one block of bytes, whether mapped or borrowed, through a pointer, a size and
 * a position. OpenFile and OverMemory differ only in where the block comes from; after that both
 * kinds run through the same code.
 */
#include "storage/mapped_stream.h"

#include <climits>
#include <cstring>
#include <new>

namespace Tavora {

MappedStream* MappedStream::OpenFile(const char* path) {
    if (path == nullptr || std::strlen(path) > Platform::kMaxPath) return nullptr;
    auto* stream = new (std::nothrow) MappedStream();
    if (stream == nullptr) return nullptr;
    std::strcpy(stream->name_, path);
    // Success is read from view_.data; after a failure data_ stays null and size_ stays 0.
    Platform::MapFile(path, stream->view_);
    if (stream->view_.data != nullptr) {
        stream->data_ = static_cast<const unsigned char*>(stream->view_.data);
        stream->size_ = stream->view_.size;
    }
    return stream;
}

MappedStream* MappedStream::OverMemory(const void* data, int size) {
    auto* stream = new (std::nothrow) MappedStream();
    if (stream == nullptr) return nullptr;
    stream->data_ = static_cast<const unsigned char*>(data);
    stream->size_ = size > 0 ? size : 0;
    return stream;
}

int MappedStream::Write(const void*, int, int) { return 0; }

int MappedStream::Read(void* buffer, int size, int count) {
    int64_t n = static_cast<int64_t>(size) * count;
    // One negative factor gives the negative product back, held at INT_MIN; a zero factor gives 0.
    if (n <= 0) return static_cast<int>(n < INT_MIN ? INT_MIN : n);
    if (size < 0 || buffer == nullptr || data_ == nullptr) return 0;
    const int64_t left = size_ - position_;
    if (n > left) n = left;
    if (n <= 0) return 0;
    std::memcpy(buffer, data_ + position_, static_cast<std::size_t>(n));
    position_ += n;
    // Only whole items are counted, though the bytes of a partial one are copied too: with size 4,
    // count 3 and 10 bytes left, 10 bytes are copied, the position moves by 10 and the result is
    // 2.
    return static_cast<int>(n / size);
}

bool MappedStream::Seek(int64_t offset, int origin) {
    const int64_t base = origin == 1 ? position_ : (origin == 2 ? size_ : 0);
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target)) return false;
    // The end itself is allowed: at position 40 of 100, an offset of 60 from the current position
    // is accepted, while 61 is refused and the position stays at 40.
    if (target < 0 || target > size_) return false;
    position_ = target;
    return true;
}

void MappedStream::Close() {
    Platform::UnmapFile(view_);
    delete this;
}

}  // namespace Tavora
