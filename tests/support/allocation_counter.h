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

}  // namespace Tavora::Testing
