// Runs an operation once for every allocation it makes, with that one
// allocation failing, to show what the operation does when memory runs out
// at each point it can.
#pragma once

#include <gtest/gtest.h>

#include "support/allocation_counter.h"

namespace Tavora::Testing {

// How many allocations op makes.
template <class Op>
long AllocationsOf(Op&& op) {
    const long before = AllocationCount();
    op();
    return AllocationCount() - before;
}

// make() gives a fresh subject (an owning pointer); call(subject) is the
// operation under test. Counts the allocations call makes on a fresh
// subject, then for each k up to that count makes a fresh subject, runs call
// with its k-th allocation failing and hands subject, result and k to
// check, which judges the result and shows that the subject still works.
// Once the subject is gone, nothing the run allocated may be left.
//
// A call may survive a failed allocation it can do without (the standard
// library's stable sort falls back to sorting in place when it gets no
// buffer): check then sees success, and must find the whole result.
template <class Make, class Call, class Check>
void FailEachAllocation(Make make, Call call, Check check) {
    { auto warm = make(); call(*warm); }  // lazily built statics are not the call's
    long total = 0;
    {
        auto subject = make();
        total = AllocationsOf([&] { call(*subject); });
    }
    ASSERT_GT(total, 0) << "the call allocates nothing: there is nothing to fail";
    for (long k = 1; k <= total; ++k) {
        const long live = LiveAllocations();
        {
            auto subject = make();
            bool fired = false;
            auto result = [&] {
                AllocationFailure failure(k);
                auto r = call(*subject);
                fired = failure.Fired();
                return r;
            }();
            EXPECT_TRUE(fired) << "allocation " << k << " of " << total << " never happened";
            check(*subject, result, k);
        }
        // A failed expectation allocates its message: one broken run says
        // enough, and the count says nothing after it.
        if (::testing::Test::HasFailure()) return;
        // Fewer blocks than before is no leak: a cache of the C++ runtime or
        // the platform may have let one go. LeakSanitizer sees the rest.
        if (LiveAllocationsTracked())
            EXPECT_LE(LiveAllocations(), live) << "failing allocation " << k << " of " << total << " leaked";
    }
}

}  // namespace Tavora::Testing
