/*
 * Checks that Guard returns its callable's result, or the given failure value when a standard
 * exception such as bad_alloc escapes, while InvalidParamException travels on to the caller.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "core/boundary.h"
#include "tavora/math3d.h"

namespace Tavora {
namespace {

TEST(Boundary, StandardFailuresBecomeTheFailureValueAndTheHostsExceptionPassesThrough) {
    EXPECT_EQ(Guard(-1, [] { return 7; }), 7);
    EXPECT_EQ(Guard(-1, []() -> int { throw std::bad_alloc(); }), -1);
    EXPECT_EQ(Guard(nullptr, []() -> const char* { throw std::length_error("too long"); }), nullptr);
    bool ran = false;
    // Without a failure value the exception is simply swallowed; the flag shows that the body ran
    // up to the throw.
    Guard([&] {
        ran = true;
        throw std::bad_alloc();
    });
    EXPECT_TRUE(ran);
    // The one exception the interfaces document reaches the host.
    EXPECT_THROW(Guard(false, []() -> bool { throw Math3D::InvalidParamException(); }),
                 Math3D::InvalidParamException);
    EXPECT_THROW(Guard([] { throw Math3D::InvalidParamException(); }), Math3D::InvalidParamException);
}

}  // namespace
}  // namespace Tavora
