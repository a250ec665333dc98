#pragma once

namespace Tavora::Testing {

// Number of operator new calls the test process has made so far.
long AllocationCount();

}  // namespace Tavora::Testing
