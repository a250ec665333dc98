// The test process's own operator new: it counts allocations, keeps the
// number of blocks not yet freed, and can be told to fail one allocation.
#pragma once

namespace Tavora::Testing {

// Number of operator new calls the test process has made so far.
long AllocationCount();

// Blocks from operator new not yet given back to operator delete. Only
// meaningful where every allocation and release of the process goes through
// this file's operators (LiveAllocationsTracked): on Windows the C++ runtime
// DLL keeps operators of its own.
long LiveAllocations();
bool LiveAllocationsTracked();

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
