/*
 * Checks an item tree in which one item can hang under several parents, so that reference counts,
 * lookups and walks must agree on what is still alive. A test either takes items straight from
 * CreateItem and gives each reference back itself, or builds with Link, after which only the tree
 * holds them. The table-driven part runs one change per row on the same small tree and compares
 * the counts of everything reachable. Where a step may destroy an item, the tests look it up by
 * name again instead of reading the old pointer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/channel_registry.h"
#include "tree/link_curves.h"
#include "tree/tree_fixture.h"

namespace Tavora {
namespace {

using namespace Testing;
using Counted = std::map<std::string, int>;

// A second CreateItem with the same kind and name hands back the existing item with one more
// reference, while private expressions are made anew each time. For joints the axis is part of the
// identity as well.
TEST(MMTree, CreateItemSharesByKindNameAndAxis) {
    const int liveBefore = ChannelRegistry::LiveCount();
    TreePtr tree = NewTree();
    IMMItem* shared = tree->CreateItem("N", SharedExpression, 0);
    EXPECT_EQ(tree->CreateItem("N", SharedExpression, 0), shared);
    EXPECT_EQ(shared->GetRefCount(), 2);
    IMMItem* private1 = tree->CreateItem("N", PrivateExpression, 0);
    IMMItem* private2 = tree->CreateItem("N", PrivateExpression, 0);
    EXPECT_NE(private1, private2);
    EXPECT_EQ(tree->FindItem("N", PrivateExpression), private1) << "only the first is filed";

    // The key holds the axis in its upper 16 bits and the item kind in the lower: 65540 is 1 *
    // 65536 + 4, 131076 is 2 * 65536 + 4. Axis 0 is therefore stored as axis 1, which is why
    // asking for axis 1 below returns joint1 again.
    IMMItem* joint1 = tree->CreateItem("N", JointItem, 0);
    EXPECT_EQ(joint1->GetKey(), 65540);
    IMMItem* joint2 = tree->CreateItem("N", JointItem, 2);
    EXPECT_EQ(joint2->GetKey(), 131076);
    EXPECT_NE(joint1, joint2);
    EXPECT_EQ(tree->CreateItem("N", JointItem, 1), joint1);
    EXPECT_EQ(tree->CreateItem("N", JointItem, 9)->GetKey(), 196612) << "axes above 3 are axis 3";
    // Kinds 0 and 6 lie just outside the accepted range and yield no item, so there is nothing to
    // delete for them.
    EXPECT_EQ(tree->CreateItem("N", 0, 0), nullptr);
    EXPECT_EQ(tree->CreateItem("N", 6, 0), nullptr);

    // Private items named N exist too, yet both expression lookups settle on the shared one.
    EXPECT_EQ(tree->FindExpression("N"), dynamic_cast<TargetLink*>(shared)->GetExpression());
    EXPECT_EQ(tree->FindExpressionItem("N"), shared);
    EXPECT_EQ(shared->GetRefCount(), 2) << "finding adds no reference";

    // Names are kept to 63 characters, and so are the lookups.
    const std::string longName(100, 'L');
    IMMItem* longItem = tree->CreateItem(longName.c_str(), MuscleItem, 0);
    EXPECT_EQ(std::strlen(NameOf(longItem)), 63u);
    EXPECT_EQ(tree->CreateItem(longName.c_str(), MuscleItem, 0), longItem);

    // Each CreateItem above needs its own DeleteItem, so items that were handed out twice appear
    // twice in this list.
    for (IMMItem* item : {shared, shared, private1, private2, joint1, joint1, joint2, longItem, longItem})
        tree->DeleteItem(item);
    // The pointer of the axis 9 joint was not kept, so it is fetched by its key, 3 * 65536 + 4.
    // The live count is then compared while the tree still exists, which shows that the deletes
    // released the channels and not the end of the tree.
    tree->DeleteItem(tree->FindItem("N", 196612));
    EXPECT_EQ(ChannelRegistry::LiveCount(), liveBefore);
}

// The items here are never linked, so the test keeps their creation references in made and gives
// them back at the end.
TEST(MMTree, IndexQueries) {
    TreePtr tree = NewTree();
    std::vector<IMMItem*> made = {tree->CreateItem("both", SharedExpression, 0), tree->CreateItem("both", MuscleItem, 0),
                                  tree->CreateItem("muscle", MuscleItem, 0), tree->CreateItem("custom", CustomItem, 0),
                                  tree->CreateItem("joint", JointItem, 1)};
    EXPECT_EQ(tree->GetNameKind("both"), 1);
    EXPECT_EQ(tree->GetNameKind("muscle"), 3);
    EXPECT_EQ(tree->GetNameKind("custom"), 0);
    EXPECT_EQ(tree->GetNameKind("joint"), 0) << "joint items are filed under composite keys";
    EXPECT_TRUE(tree->IsNameFree("both", 1) == false) << "also a muscle name";
    // A name already used by the same kind counts as free, since creating it again would share
    // that item; for another kind it is taken.
    EXPECT_TRUE(tree->IsNameFree("muscle", 3));
    EXPECT_FALSE(tree->IsNameFree("muscle", 1));
    EXPECT_TRUE(tree->IsNameFree("joint", 0));
    EXPECT_TRUE(tree->IsNameFree("free", 0));

    // MakeUniqueName edits the buffer in place and also returns it. The 64 bytes are room for 63
    // characters and the terminator.
    char name[64] = "both";
    tree->MakeUniqueName(name, 3);
    EXPECT_STREQ(name, "both.1");
    // With both.1 now taken as well, the next attempt has to go on to suffix 2.
    IMMItem* dot1 = tree->CreateItem("both.1", MuscleItem, 0);
    std::strcpy(name, "both");
    EXPECT_STREQ(tree->MakeUniqueName(name, 3), "both.2");
    std::strcpy(name, "free");
    EXPECT_STREQ(tree->MakeUniqueName(name, 3), "free");
    // A name that fills the buffer gives way to the suffix.
    const std::string full(63, 'f');
    IMMItem* fullItem = tree->CreateItem(full.c_str(), MuscleItem, 0);
    std::strcpy(name, full.c_str());
    tree->MakeUniqueName(name, 3);
    // 61 characters plus the two of ".1" make 63 again, so the result still fits the buffer.
    EXPECT_EQ(std::string(name), std::string(61, 'f') + ".1");
    for (IMMItem* item : made) tree->DeleteItem(item);
    tree->DeleteItem(dot1);
    tree->DeleteItem(fullItem);
}

TEST(MMTree, AddChildMakesRootsAndRefusesCycles) {
    TreePtr tree = NewTree();
    IMMItem* x = tree->CreateItem("x", SharedExpression, 0);
    IMMItem* y = tree->CreateItem("y", SharedExpression, 0);
    EXPECT_TRUE(tree->AddChild(nullptr, x, 0, nullptr));
    // One reference is from CreateItem, the other from the tree holding its root.
    EXPECT_EQ(x->GetRefCount(), 2);
    EXPECT_EQ(tree->GetRoot(), x);
    // A second root is refused while x is in place.
    EXPECT_FALSE(tree->AddChild(nullptr, y, 0, nullptr));
    x->DropRef();
    EXPECT_TRUE(tree->AddChild(x, y, 0, nullptr));
    EXPECT_FALSE(tree->AddChild(y, x, 0, nullptr)) << "x lies above y";
    EXPECT_FALSE(tree->AddChild(y, y, 0, nullptr));
    EXPECT_FALSE(tree->AddChild(x, nullptr, 0, nullptr));
    // Linking y twice under x would be allowed, but position 5 is past the single child x has.
    EXPECT_FALSE(tree->AddChild(x, y, 5, nullptr));
    // Both creation references are gone by now, so the counts below are the tree's own.
    y->DropRef();
    EXPECT_EQ((Counted{{"x", 1}, {"y", 1}}), Counts(tree.get()));
}

// A link without a curve of its own gets a default when it is made. The chain is built so that
// each parent's first child calls for a different one.
TEST(MMTree, DefaultCurvesFollowParentAndChild) {
    TreePtr tree = NewTree();
    IMMItem* root = Link(tree.get(), nullptr, "root", PrivateExpression);
    IMMItem* inner = Link(tree.get(), root, "inner", PrivateExpression);
    IMMItem* shared = Link(tree.get(), inner, "shared", SharedExpression);
    Link(tree.get(), shared, "joint", JointItem, 1);
    Link(tree.get(), shared, "muscle", MuscleItem);
    struct Case {
        IMMItem* parent;
        float y0, upper;
    };
    // root and inner are of the same kind, but root leads to a private expression and starts at 0,
    // while inner leads to a shared one and starts at -1. The joint below shared gets a range of
    // plus and minus pi.
    const Case cases[] = {{root, 0.0f, 1.0f}, {inner, -1.0f, 1.0f}, {shared, 0.0f, 3.14159274f}};
    for (const Case& c : cases) {
        const LinkCurve* curve = c.parent->GetLinkCurve(0);
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->count, 3);
        EXPECT_EQ(curve->y[0], c.y0) << NameOf(c.parent);
        EXPECT_EQ(curve->upper, c.upper) << NameOf(c.parent);
        EXPECT_EQ(curve->lower, -c.upper) << NameOf(c.parent);
    }
    EXPECT_EQ(shared->GetLinkCurve(1)->y[0], -1.0f) << "identity for a muscle";
}

// The counting rules: every item's count is the number of counted paths that
// reach it. Each row starts from the same tree:
//   root -> a -> c, root -> b; the host holds nothing.
struct CountCase {
    // Printed when a row fails, to tell which one it was.
    const char* what;
    // A plain function pointer, so the rows' lambdas cannot capture; they find their items by
    // name.
    void (*act)(IMMTree* tree);
    // Compared as a whole map: an item that has left the tree must be absent, not listed with 0.
    Counted expected;
    bool hostHoldsA = false;  // the row took a host reference on a
};

// Searches from the root and adds no reference, so using it inside a row does not disturb the
// counts.
IMMItem* Named(IMMTree* tree, const char* name) { return tree->FindByName(name, nullptr); }

// Counts follow paths from the root. With a also under b, a is reached as root-a and root-b-a, and
// c through each of them, so both stand at 2. A host reference on a raises a alone to 2 and leaves
// c at 1, because it adds no path below a. Replacing c by b gives b the paths root-b and root-a-b,
// and c drops out of the map since nothing links it any more.
const CountCase kCountCases[] = {
    {"start", [](IMMTree*) {}, {{"root", 1}, {"a", 1}, {"b", 1}, {"c", 1}}},
    {"share c under b", [](IMMTree* t) { t->AddChild(Named(t, "b"), Named(t, "c"), 0, nullptr); },
     {{"root", 1}, {"a", 1}, {"b", 1}, {"c", 2}}},
    {"share a under b: a's subtree gains b's paths",
     [](IMMTree* t) { t->AddChild(Named(t, "b"), Named(t, "a"), 0, nullptr); },
     {{"root", 1}, {"a", 2}, {"b", 1}, {"c", 2}}},
    {"link a twice under root", [](IMMTree* t) { t->AddChild(t->GetRoot(), Named(t, "a"), 0, nullptr); },
     {{"root", 1}, {"a", 2}, {"b", 1}, {"c", 2}}},
    {"unlink shared c from a keeps it under b",
     [](IMMTree* t) {
         // The second path raises c to 2 first; without it the unlink would destroy c.
         t->AddChild(Named(t, "b"), Named(t, "c"), 0, nullptr);
         t->RemoveChild(Named(t, "a"), Named(t, "c"));
     },
     {{"root", 1}, {"a", 1}, {"b", 1}, {"c", 1}}},
    {"rename c in place", [](IMMTree* t) { t->RenameChild(Named(t, "a"), Named(t, "c"), "d"); },
     {{"root", 1}, {"a", 1}, {"b", 1}, {"d", 1}}},
    {"rename a shared c gives a a copy",
     [](IMMTree* t) {
         // Two parents make c shared, so the rename must leave b's c alone and give a a separate
         // d, each with one path.
         t->AddChild(Named(t, "b"), Named(t, "c"), 0, nullptr);
         t->RenameChild(Named(t, "a"), Named(t, "c"), "d");
     },
     {{"root", 1}, {"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}}},
    {"replace c by b below a", [](IMMTree* t) { t->ReplaceItem(nullptr, Named(t, "c"), Named(t, "b")); },
     {{"root", 1}, {"a", 1}, {"b", 2}}},
    {"host reference on a counts once", [](IMMTree* t) { Named(t, "a")->AddRef(); },
     {{"root", 1}, {"a", 2}, {"b", 1}, {"c", 1}},
     true},
};

class TreeCounts : public ::testing::TestWithParam<CountCase> {};

// Builds the common tree afresh for each row, so no row sees the changes of another.
TEST_P(TreeCounts, CountPaths) {
    TreePtr tree = NewTree();
    IMMItem* root = Link(tree.get(), nullptr, "root", SharedExpression);
    IMMItem* a = Link(tree.get(), root, "a", SharedExpression);
    Link(tree.get(), root, "b", SharedExpression);
    Link(tree.get(), a, "c", SharedExpression);
    GetParam().act(tree.get());
    EXPECT_EQ(Counts(tree.get()), GetParam().expected) << GetParam().what;
    // The tree does not own the row's extra reference, so it is handed back here, after the counts
    // were compared.
    if (GetParam().hostHoldsA) Named(tree.get(), "a")->DropRef();
}

INSTANTIATE_TEST_SUITE_P(Rules, TreeCounts, ::testing::ValuesIn(kCountCases));

TEST(MMTree, UnlinkingTheLastPathDestroysOnlyWhatNothingElseReaches) {
    TreePtr tree = NewTree();
    IMMItem* root = Link(tree.get(), nullptr, "root", SharedExpression);
    IMMItem* a = Link(tree.get(), root, "a", SharedExpression);
    IMMItem* b = Link(tree.get(), root, "b", SharedExpression);
    IMMItem* c = Link(tree.get(), a, "c", SharedExpression);
    Link(tree.get(), c, "leaf", MuscleItem);
    // c now has two paths, and so has leaf below it. Removing a takes one from each, leaving both
    // at 1.
    tree->AddChild(b, c, 0, nullptr);
    // RemoveChildAt returns null when the unlinked item was destroyed and the item itself when a
    // reference keeps it alive.
    EXPECT_EQ(tree->RemoveChildAt(root, 0), nullptr) << "a is gone";
    EXPECT_EQ(tree->FindItem("a", SharedExpression), nullptr);
    EXPECT_EQ((Counted{{"root", 1}, {"b", 1}, {"c", 1}, {"leaf", 1}}), Counts(tree.get()));
    IMMItem* held = tree->FindItem("b", SharedExpression);
    held->AddRef();
    // Position 0 is b now, since a has been removed. Its child c stays with it, because b is still
    // held.
    EXPECT_EQ(tree->RemoveChildAt(root, 0), held) << "the host still holds b";
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(held->GetChildCount(), 1);
    // Drops the last reference to b, which takes c and leaf along, as nothing else reaches them.
    tree->DeleteItem(held);
    EXPECT_EQ(tree->FindItem("c", SharedExpression), nullptr);
    EXPECT_EQ(tree->FindItem("leaf", MuscleItem), nullptr);
}

TEST(MMTree, RenameChildCopiesSharedItemsOrLinksTheNamedOne) {
    TreePtr tree = NewTree();
    IMMItem* root = Link(tree.get(), nullptr, "root", SharedExpression);
    IMMItem* p = Link(tree.get(), root, "p", SharedExpression);
    IMMItem* q = Link(tree.get(), root, "q", SharedExpression);
    IMMItem* c = Link(tree.get(), p, "c", SharedExpression);
    IMMItem* leaf = Link(tree.get(), c, "leaf", MuscleItem);
    tree->AddChild(q, c, 0, nullptr);
    // The value -0.5 differs from the default starts of 0 and -1, so finding it after the rename
    // proves that the link kept its curve.
    LinkCurve curve = IdentityCurve();
    curve.y[0] = -0.5f;
    p->SetLinkCurve(0, &curve);

    // The name is unchanged, so no copy is made even though c is shared.
    EXPECT_EQ(tree->RenameChild(p, c, "c"), c);
    IMMItem* copy = tree->RenameChild(p, c, "M");
    ASSERT_NE(copy, c);
    EXPECT_STREQ(NameOf(copy), "M");
    EXPECT_EQ(p->GetChild(0), copy);
    EXPECT_EQ(p->GetLinkCurve(0)->y[0], -0.5f);
    EXPECT_EQ(q->GetChild(0), c);
    EXPECT_STREQ(NameOf(c), "c");
    EXPECT_EQ(copy->GetChild(0), leaf) << "the copy shares the children";
    EXPECT_EQ(tree->FindItem("M", SharedExpression), copy);
    // One path runs through the copy and one through the original c.
    EXPECT_EQ(leaf->GetRefCount(), 2);

    // Renaming to a name in use links the item of that name instead.
    EXPECT_EQ(tree->RenameChild(p, copy, "q"), q);
    EXPECT_EQ(p->GetChild(0), q);
    EXPECT_EQ(tree->FindItem("M", SharedExpression), nullptr) << "the copy was only reached through p";
    // q is reached from root and from p, which doubles c and leaf below it. leaf lost its path
    // through the copy and gained one through p and q, so it stays at 2.
    EXPECT_EQ((Counted{{"root", 1}, {"p", 1}, {"q", 2}, {"c", 2}, {"leaf", 2}}), Counts(tree.get()));
}

TEST(MMTree, WalksVisitInTheirOrders) {
    TreePtr tree = NewTree();
    IMMItem* root = Link(tree.get(), nullptr, "root", SharedExpression);
    IMMItem* a = Link(tree.get(), root, "a", SharedExpression);
    Link(tree.get(), a, "a1", MuscleItem);
    IMMItem* b = Link(tree.get(), root, "b", PrivateExpression);
    Link(tree.get(), root, "m", MuscleItem);
    // Only the walks that respect the enabled state leave b out; the plain ones below still list
    // it.
    dynamic_cast<TargetLink*>(b)->SetEnabled(false);
    using Walk = int (IMMTree::*)(IMMItem*, VisitFn, void*, IMMItem*);
    // Runs one walk from the root and returns the visited names in order, each followed by a
    // space. A caller may pass its own callback if it needs a result other than 0.
    auto names = [&](Walk walk, VisitFn fn = nullptr) {
        std::string seen;
        if (fn == nullptr)
            fn = [](IMMTree*, IMMItem* item, IMMItem*, void* user) {
                *static_cast<std::string*>(user) += std::string(NameOf(item)) + " ";
                return 0;
            };
        (tree.get()->*walk)(nullptr, fn, &seen, nullptr);
        return seen;
    };
    EXPECT_EQ(names(&IMMTree::ForEach), "root a a1 b m ");
    EXPECT_EQ(names(&IMMTree::ForEachPostOrder), "a1 a b m root ");
    EXPECT_EQ(names(&IMMTree::ForEachLeaf), "a1 b m ") << "b has no children, so it is a leaf";
    // Only the direct children are visited: neither the start item nor a1 appears.
    EXPECT_EQ(names(&IMMTree::ForEachChild), "a b m ");
    // Returns 1 for both expression kinds. The root is one, so the pruned walk goes no further
    // than the root.
    VisitFn pruneExpressions = [](IMMTree*, IMMItem* item, IMMItem*, void* user) {
        *static_cast<std::string*>(user) += std::string(NameOf(item)) + " ";
        return item->GetItemKind() <= PrivateExpression ? 1 : 0;
    };
    EXPECT_EQ(names(&IMMTree::ForEachPruned, pruneExpressions), "root ");
    std::string enabled;
    tree->VisitEnabled(root, [](IMMTree*, IMMItem* item, IMMItem*, void* user) {
        *static_cast<std::string*>(user) += std::string(NameOf(item)) + " ";
        return 0;
    }, &enabled, nullptr);
    EXPECT_EQ(enabled, "root a a1 m ");
    // b is linked but disabled, so it does not count as reachable.
    EXPECT_FALSE(tree->IsReachable(b, nullptr));
    EXPECT_TRUE(tree->IsReachable(tree->FindByName("a1", nullptr), nullptr));
    // A nonzero result stops a walk and comes back.
    EXPECT_EQ(tree->ForEach(nullptr, [](IMMTree*, IMMItem* item, IMMItem*, void*) {
        // a1 is the third item in pre-order, and its 7 is passed through unchanged.
        return std::string(NameOf(item)) == "a1" ? 7 : 0;
    }, nullptr, nullptr), 7);
}

TEST(MMTree, SearchesFindTheFirstMatchInPreOrder) {
    TreePtr tree = NewTree();
    IMMItem* root = Link(tree.get(), nullptr, "root", SharedExpression);
    IMMItem* a = Link(tree.get(), root, "a", SharedExpression);
    IMMItem* b = Link(tree.get(), root, "b", SharedExpression);
    IMMItem* c = Link(tree.get(), a, "c", CustomItem);
    tree->AddChild(b, c, 0, nullptr);
    // Two items carry the same value, so the result shows which is met first: from the root the
    // order is root, a, c, b, while a search started at b tests b itself first.
    b->SetUserData(5);
    c->SetUserData(5);
    EXPECT_EQ(tree->FindParent(root), nullptr);
    EXPECT_EQ(tree->FindParent(c), a);
    EXPECT_EQ(tree->FindByUserData(5, nullptr), c) << "c is met under a before b";
    EXPECT_EQ(tree->FindByUserData(5, b), b);
    EXPECT_EQ(tree->FindByName("c", nullptr), c);
    EXPECT_EQ(tree->FindByName("C", nullptr), nullptr) << "names match case-sensitively";
    EXPECT_EQ(tree->FindByNameAndKind("c", MuscleItem, nullptr), nullptr);
    EXPECT_EQ(tree->FindByNameAndKind("c", CustomItem, nullptr), c);
    // The second argument is where the search starts: c lies below b, a does not.
    EXPECT_EQ(tree->Contains(c, b), c);
    EXPECT_EQ(tree->Contains(a, b), nullptr);
    // The order of the two items does not matter, but one must lie below the other; the siblings a
    // and b are not linked.
    EXPECT_TRUE(tree->IsLinked(a, c));
    EXPECT_TRUE(tree->IsLinked(c, a)) << "c lies below a";
    EXPECT_FALSE(tree->IsLinked(b, a));
    EXPECT_FALSE(tree->IsLinked(nullptr, a));
    EXPECT_EQ(tree->SaveToMemory(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(tree->GetRootExpression(), dynamic_cast<TargetLink*>(root)->GetExpression());
}

// Removing the root with a null parent empties the tree but leaves the tree object usable. The
// live count is read before tree goes out of scope, so the channels must have been released by the
// removal itself.
TEST(MMTree, RemoveChildWithoutParentResetsTheTree) {
    const int liveBefore = ChannelRegistry::LiveCount();
    TreePtr tree = NewTree();
    IMMItem* root = Link(tree.get(), nullptr, "root", SharedExpression);
    Link(tree.get(), root, "a", MuscleItem);
    EXPECT_TRUE(tree->RemoveChild(nullptr, root));
    EXPECT_EQ(tree->GetRoot(), nullptr);
    EXPECT_EQ(tree->FindItem("a", MuscleItem), nullptr);
    EXPECT_EQ(ChannelRegistry::LiveCount(), liveBefore);
}

}  // namespace
}  // namespace Tavora
