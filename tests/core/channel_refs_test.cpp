/*
 * Checks the index registry that muscle, joint and custom references share, and how a reference
 * stores its name. Indices depend on which references are alive, so each test destroys its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/channel_refs.h"

namespace Tavora {
namespace {

TEST(ChannelRegistry, IndicesAreSharedByAllKindsAndReusedLowestFirst) {
    ASSERT_EQ(ChannelRegistry::LiveCount(), 0) << "an earlier test leaked references";
    auto* a = MuscleRefImpl::Create("jaw");
    auto* b = JointRefImpl::Create("jaw");
    auto* c = CustomRefImpl::Create("viseme");
    EXPECT_EQ(a->GetIndex(), 0);
    EXPECT_EQ(b->GetIndex(), 1);
    EXPECT_EQ(c->GetIndex(), 2);
    EXPECT_EQ(ChannelRegistry::LiveCount(), 3);

    // Destroying b frees index 1 while 0 and 2 stay taken, so d gets 1 despite being another kind,
    // and e gets 3.
    b->Destroy();
    auto* d = CustomRefImpl::Create("d");
    auto* e = MuscleRefImpl::Create("e");
    EXPECT_EQ(d->GetIndex(), 1);
    EXPECT_EQ(e->GetIndex(), 3);

    a->Destroy();
    c->Destroy();
    d->Destroy();
    e->Destroy();
    EXPECT_EQ(ChannelRegistry::LiveCount(), 0);
}

TEST(ChannelRefs, LoadNameReturnsThePositionAfterTheName) {
    const char buffer[] = "first\0second";
    auto* ref = JointRefImpl::Create("");
    const char* next = ref->LoadName(buffer);
    EXPECT_STREQ(ref->GetName(), "first");
    // Five letters and the terminator make 6, the start of the next name.
    EXPECT_EQ(next, buffer + 6);
    ref->LoadName(next);
    EXPECT_STREQ(ref->GetName(), "second");
    ref->Destroy();
}

TEST(ChannelRefs, LongNamesAreCutTo63Characters) {
    const std::string longName(100, 'x');
    auto* ref = MuscleRefImpl::Create(longName.c_str());
    EXPECT_EQ(std::string(ref->GetName()), std::string(63, 'x'));
    // The stored name is cut, but the returned position passes all 100 characters and the
    // terminator, so a following read stays aligned.
    EXPECT_EQ(ref->LoadName(longName.c_str()), longName.c_str() + 101);
    ref->Destroy();
}

}  // namespace
}  // namespace Tavora
