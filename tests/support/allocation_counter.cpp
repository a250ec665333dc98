// Counts heap allocations of the test process, so a test can show that a
// stretch of code allocates nothing, and fails a chosen one, so a test can
// show what an operation does when memory runs out there.
#include "support/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
std::atomic<long> g_allocations{0};
std::atomic<long> g_live{0};
// The allocation number that fails; 0 when none is armed.
std::atomic<long> g_failAt{0};
std::atomic<bool> g_fired{false};
std::atomic<unsigned long> g_ceiling{~0ul};
std::atomic<long long> g_liveBytes{0}, g_peakBytes{0};

// The size the C library gave the block (0 where it cannot tell).
long long BlockBytes(void* p) {
#if defined(__GLIBC__)
    return static_cast<long long>(malloc_usable_size(p));
#else
    (void)p;
    return 0;
#endif
}

void AddLiveBytes(long long bytes) {
    const long long live = g_liveBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    long long peak = g_peakBytes.load(std::memory_order_relaxed);
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

// Called as the chosen allocation fails: a debugger's breakpoint here shows
// where a failure-injection run failed.
[[gnu::noinline]] void OnInjectedFailure() { asm volatile(""); }

void* Allocate(std::size_t size) {
    const long number = g_allocations.fetch_add(1, std::memory_order_relaxed) + 1;
    long armed = number;
    if (g_failAt.compare_exchange_strong(armed, 0)) {
        g_fired = true;
        OnInjectedFailure();
        throw std::bad_alloc();
    }
    if (size > g_ceiling.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        g_live.fetch_add(1, std::memory_order_relaxed);
        AddLiveBytes(BlockBytes(p));
        return p;
    }
    throw std::bad_alloc();
}

void Free(void* p) {
    if (p == nullptr) return;
    g_live.fetch_sub(1, std::memory_order_relaxed);
    g_liveBytes.fetch_sub(BlockBytes(p), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

long Tavora::Testing::AllocationCount() { return g_allocations.load(); }

long Tavora::Testing::LiveAllocations() { return g_live.load(); }

bool Tavora::Testing::LiveAllocationsTracked() {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}

long long Tavora::Testing::LiveBytes() { return g_liveBytes.load(); }

long long Tavora::Testing::PeakLiveBytes() { return g_peakBytes.load(); }

void Tavora::Testing::ResetPeakLiveBytes() { g_peakBytes.store(g_liveBytes.load()); }

bool Tavora::Testing::LiveBytesTracked() {
#if defined(__GLIBC__)
    return true;
#else
    return false;
#endif
}

Tavora::Testing::AllocationFailure::AllocationFailure(long n) {
    g_fired = false;
    g_failAt = g_allocations.load() + n;
}

Tavora::Testing::AllocationFailure::~AllocationFailure() { g_failAt = 0; }

bool Tavora::Testing::AllocationFailure::Fired() const { return g_fired.load(); }

Tavora::Testing::AllocationCeiling::AllocationCeiling(unsigned long bytes) { g_ceiling.store(bytes); }
Tavora::Testing::AllocationCeiling::~AllocationCeiling() { g_ceiling.store(~0ul); }

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
