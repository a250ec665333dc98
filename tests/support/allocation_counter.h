// The test process's own operator new: it counts allocations, keeps the
// number of blocks not yet freed, and can be told to fail one allocation
// or every allocation above a size.
#pragma once

namespace Tavora::Testing {

// Number of operator new calls the test process has made so far.
long AllocationCount();

// While one lives, every allocation of more than bytes fails as if memory
// had run out: a reader that sizes memory by a length in its input instead
// of by the input itself is caught on a small file.
class AllocationCeiling {
public:
    explicit AllocationCeiling(unsigned long bytes);
    ~AllocationCeiling();
    AllocationCeiling(const AllocationCeiling&) = delete;
    AllocationCeiling& operator=(const AllocationCeiling&) = delete;
};

// Blocks from operator new not yet given back to operator delete. Only
// meaningful where every allocation and release of the process goes through
// this file's operators (LiveAllocationsTracked): on Windows the C++ runtime
// DLL keeps operators of its own.
long LiveAllocations();
bool LiveAllocationsTracked();

// Bytes in blocks from operator new not yet given back (as the C library
// sizes its blocks), and the most there were at once since the last
// ResetPeakLiveBytes: what a stretch of code holds at its worst. Only
// where LiveBytesTracked (the GNU C library, which tells a block's size).
long long LiveBytes();
long long PeakLiveBytes();
void ResetPeakLiveBytes();  // the peak starts again from the bytes live now
bool LiveBytesTracked();

// While it lives, the n-th allocation from its construction (n >= 1) fails:
// a throwing new throws std::bad_alloc, a nothrow new returns null. Every
// other allocation succeeds.
class AllocationFailure {
public:
    explicit AllocationFailure(long n);
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;

    // True once the chosen allocation has been refused.
    bool Fired() const;
};

}  // namespace Tavora::Testing
