// Float storage on 32-byte boundaries, which plain std::vector gives only on
// some targets: the skin kernels load their pools with aligned vector loads
// of four or eight floats.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace Tavora {

template <class T>
struct AlignedAllocator {
    using value_type = T;
    static constexpr std::align_val_t kAlignment{32};
    AlignedAllocator() = default;
    template <class U>
    AlignedAllocator(const AlignedAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
    void deallocate(T* p, std::size_t) { ::operator delete(p, kAlignment); }
    // resize() leaves new floats uninitialised, as for a plain array: the
    // pools are written whole right after they grow, and zeroing them
    // element by element first would cost a pass of its own.
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
    }
    friend bool operator==(const AlignedAllocator&, const AlignedAllocator&) { return true; }
};
using AlignedFloats = std::vector<float, AlignedAllocator<float>>;

}  // namespace Tavora
