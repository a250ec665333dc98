/*
 * Checks that a link passes name reads and writes through to the reference its kind selects, and
 * keeps its enabled state apart from that kind.
 */
#include <gtest/gtest.h>

#include "core/channel_refs.h"
#include "core/target_link_base.h"

namespace Tavora {
namespace {

// A link of the tests' own, standing in for the tree's items.
class TestLink : public TargetLinkBase {
public:
    TestLink(int kind, JointRef* joint) {
        kind_ = kind;
        jointRef_ = joint;
    }
};

TEST(TargetLink, ForwardsNamesToItsTargetByKind) {
    JointRef* ref = JointRefImpl::Create("neck");
    TestLink link(TargetJointAngle2, ref);
    EXPECT_EQ(link.GetKind(), 2);
    EXPECT_EQ(link.GetJointRef(), ref);
    EXPECT_STREQ(link.GetName(), "neck");
    link.SetName("head");
    EXPECT_STREQ(ref->GetName(), "head");

    link.SetEnabled(false);
    EXPECT_FALSE(link.IsEnabled());
    EXPECT_EQ(link.GetKind(), 2);
    EXPECT_STREQ(link.GetName(), "head");

    // Kind 9 selects no target, so both name calls give null even though the joint pointer is set.
    TestLink odd(9, ref);
    EXPECT_EQ(odd.GetName(), nullptr);
    EXPECT_EQ(odd.SetName("x"), nullptr);
    ref->Destroy();
}

}  // namespace
}  // namespace Tavora
