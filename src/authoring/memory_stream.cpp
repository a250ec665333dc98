/*
 * Keeps the bytes and a single position that reading, writing and seeking share, so a writer can
 * seek back, overwrite a header and seek to the end again.
 */
#include "authoring/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace Tavora::Authoring {

int MemoryStream::Write(const void* buffer, int size, int count) {
    if (buffer == nullptr || size <= 0 || count <= 0) return 0;
    const std::size_t n = static_cast<std::size_t>(size) * static_cast<std::size_t>(count);
    // Grows only when needed: at position 10 of 4 bytes, 2 elements of 3 resize to 16 and bytes 4
    // to 9 become zero.
    if (position_ + n > bytes_.size()) bytes_.resize(position_ + n);
    std::memcpy(bytes_.data() + position_, buffer, n);
    position_ += n;
    return count;
}

int MemoryStream::Read(void* buffer, int size, int count) {
    if (buffer == nullptr || size <= 0 || count <= 0 || position_ >= bytes_.size()) return 0;
    // Only whole elements are read: with 10 bytes left and size 4, at most 2 are.
    const std::size_t whole = (bytes_.size() - position_) / static_cast<std::size_t>(size);
    const std::size_t elements = std::min(whole, static_cast<std::size_t>(count));
    const std::size_t n = elements * static_cast<std::size_t>(size);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return static_cast<int>(elements);
}

bool MemoryStream::Seek(int64_t offset, int origin) {
    const int64_t base = origin == 0   ? 0
                         : origin == 1 ? static_cast<int64_t>(position_)
                                       : static_cast<int64_t>(bytes_.size());
    // A refused seek leaves the position unchanged.
    if (origin < 0 || origin > 2 || base + offset < 0) return false;
    position_ = static_cast<std::size_t>(base + offset);
    return true;
}

}  // namespace Tavora::Authoring
