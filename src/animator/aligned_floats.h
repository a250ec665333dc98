// Float storage on 32-byte boundaries, which plain std::vector gives only on
// some targets: the skin kernels load their pools with aligned vector loads
// of four or eight floats.
#pragma once

#include <cstddef>
#include <new>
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
    friend bool operator==(const AlignedAllocator&, const AlignedAllocator&) { return true; }
};
using AlignedFloats = std::vector<float, AlignedAllocator<float>>;

}  // namespace Tavora
