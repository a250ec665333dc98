// The platform backend as the build links it: POSIX mutexes or Win32 critical
// sections, strcmp or lstrcmpA.
#include <gtest/gtest.h>

#include <thread>

#include "platform/platform.h"

namespace Tavora::Platform {
namespace {

// Both locks exist before main and exclude each other's holders: two threads
// that read, yield and write back under a lock lose no update. (Without the
// exclusion, the yield lets the other thread in and updates are lost.)
TEST(PlatformBackend, LocksSerialiseTheirHolders) {
    for (LockId id : {LockId::Model, LockId::Registry}) {
        int counter = 0;
        auto add = [&] {
            for (int i = 0; i < 10000; ++i) {
                ScopedLock lock(id);
                const int seen = counter;
                std::this_thread::yield();
                counter = seen + 1;
            }
        };
        std::thread other(add);
        add();
        other.join();
        EXPECT_EQ(counter, 20000) << "lock " << static_cast<int>(id);
    }
}

// The model lock is held for a whole model load, during which channel
// references are still registered: the registry lock must be a lock of its
// own. (Were they one, the other thread would never finish.)
TEST(PlatformBackend, TheTwoLocksAreIndependent) {
    ScopedLock model(LockId::Model);
    bool registered = false;
    std::thread other([&] {
        ScopedLock registry(LockId::Registry);
        registered = true;
    });
    other.join();
    EXPECT_TRUE(registered);
}

TEST(PlatformBackend, ExactComparisonOrder) {
    EXPECT_EQ(CompareExact("Jaw", "Jaw"), 0);
    EXPECT_NE(CompareExact("Jaw", "jaw"), 0);
    EXPECT_NE(CompareExact("Jaw", "Jaw "), 0);
#if defined(_WIN32)
    // lstrcmpA orders by the locale's collation: lower case before upper
    // case of the same letter, letters alphabetically across case.
    EXPECT_LT(CompareExact("a", "B"), 0);
    EXPECT_LT(CompareExact("jaw", "Jaw"), 0);
#else
    // Byte order: 'B' (0x42) before 'a' (0x61).
    EXPECT_GT(CompareExact("a", "B"), 0);
    EXPECT_GT(CompareExact("jaw", "Jaw"), 0);
#endif
}

}  // namespace
}  // namespace Tavora::Platform
