/*
 * Exercises single items of the tree: flags, reference counts, child lists with their curves,
 * keys, stamps and copies. Items come either from CreateItem, which files them in the tree's index
 * with a count of 1, or from the fixture's Link, which also hangs them under a parent. Child
 * operations called on an item itself leave the counts alone, so tests that use them delete their
 * items by hand. The tree's index is a separate state that renaming and cloning do not touch.
 */
#include <gtest/gtest.h>

#include "core/attachment_block.h"
#include "tree/link_curves.h"
#include "tree/tree_fixture.h"

namespace Tavora {
namespace {

using namespace Testing;

TEST(MMItem, StartsEmptyEnabledAndCountedOnce) {
    TreePtr tree = NewTree();
    // Walks the kinds by number, which relies on SharedExpression to CustomItem being consecutive
    // values.
    for (int kind = SharedExpression; kind <= CustomItem; ++kind) {
        IMMItem* item = tree->CreateItem("x", kind, 0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetItemKind(), kind);
        EXPECT_EQ(item->GetRefCount(), 1);
        EXPECT_EQ(item->GetFlags(), 0);
        EXPECT_EQ(item->GetValue(), 0.0f);
        EXPECT_STREQ(item->GetComment(), "");
        // Filled with 7 first, so that the zeros below prove GetStamp wrote both elements.
        int stamp[2] = {7, 7};
        item->GetStamp(stamp);
        EXPECT_EQ(stamp[0], 0);
        EXPECT_EQ(stamp[1], 0);
        EXPECT_EQ(item->GetChildCount(), 0);
        TargetLink* link = dynamic_cast<TargetLink*>(item);
        ASSERT_NE(link, nullptr);
        EXPECT_TRUE(link->IsEnabled());
        EXPECT_STREQ(link->GetName(), "x");
        tree->DeleteItem(item);
    }
}

TEST(MMItem, FlagOperationsOwnTheirBits) {
    TreePtr tree = NewTree();
    IMMItem* item = tree->CreateItem("x", MuscleItem, 0);
    // Member pointers let one loop run the same check over each setter and getter pair.
    struct Case {
        IMMItem* (IMMItem::*set)(bool);
        bool (IMMItem::*get)();
        int bit;
        bool setMeans;  // what the getter says once the bit is set
    };
    const Case cases[] = {
        {&IMMItem::SetHidden, &IMMItem::IsHidden, 1 << 11, true},
        {&IMMItem::SetUserFlagA, &IMMItem::GetUserFlagA, 1 << 12, true},
        {&IMMItem::SetUserFlagB, &IMMItem::GetUserFlagB, 1 << 10, true},
        {&IMMItem::SetPinned, &IMMItem::IsPinned, 1 << 9, true},
    };
    for (const Case& c : cases) {
        (item->*c.set)(true);
        // Compares the whole word, not just the one bit, so a setter that disturbs a neighbouring
        // flag fails too.
        EXPECT_EQ(item->GetFlags(), c.bit);
        EXPECT_EQ((item->*c.get)(), c.setMeans);
        (item->*c.set)(false);
        EXPECT_EQ(item->GetFlags(), 0);
    }
    item->SetActive(false);
    // The active flag is stored inverted: bit 8 (256) set means inactive, so a new item with flags
    // 0 is active.
    EXPECT_EQ(item->GetFlags(), 256);
    EXPECT_FALSE(item->IsActive());
    item->SetActive(true);
    EXPECT_EQ(item->GetFlags(), 0);

    item->SetFlags(0x1034);  // not pinned, so that the item goes with the tree
    // The user word fills the upper 16 bits. 0x7ABCD is cut to 0xABCD, and the lower half set
    // above stays, which gives 0xABCD1034.
    item->SetUserWord(0x7ABCD);
    EXPECT_EQ(item->GetUserWord(), 0xABCD);
    // Compared as unsigned because bit 31 is set, which makes the int value negative.
    EXPECT_EQ(static_cast<unsigned>(item->GetFlags()), 0xABCD1034u);
    tree->DeleteItem(item);
}

TEST(MMItem, CountsPinsAndRelease) {
    TreePtr tree = NewTree();
    IMMItem* item = tree->CreateItem("x", CustomItem, 0);
    TargetLink* link = dynamic_cast<TargetLink*>(item);
    EXPECT_EQ(item->AddRef(), 2);
    EXPECT_EQ(item->DropRef(), 1);
    EXPECT_EQ(item->DropRef(), 0);  // alive: only Release and unpinning delete
    EXPECT_EQ(item->AddRef(), 1);
    item->SetPinned(true);
    // Release would delete the item when its count reaches 0, but the pin holds it. Unpinning at
    // count 0 then does the deletion, so item and link must not be used after that.
    link->Release();  // count 0, pinned: alive
    EXPECT_EQ(item->GetRefCount(), 0);
    EXPECT_EQ(tree->FindItem("x", CustomItem), item);
    EXPECT_EQ(item->SetPinned(false), nullptr);  // deletes, and leaves the index
    EXPECT_EQ(tree->FindItem("x", CustomItem), nullptr);
}

TEST(MMItem, VisibleChildrenSkipHiddenOnes) {
    TreePtr tree = NewTree();
    IMMItem* root = Link(tree.get(), nullptr, "root", SharedExpression);
    IMMItem* a = Link(tree.get(), root, "A", MuscleItem);
    IMMItem* b = Link(tree.get(), root, "B", MuscleItem);
    IMMItem* c = Link(tree.get(), root, "C", MuscleItem);
    b->SetHidden(true);
    EXPECT_EQ(root->GetVisibleChildCount(), 2);
    EXPECT_EQ(root->GetVisibleChild(0), a);
    EXPECT_EQ(root->GetVisibleChild(1), c);
    EXPECT_EQ(root->GetVisibleChild(2), nullptr);
    // Visible indices skip hidden siblings: C is child 2 but visible child 1. The hidden B has no
    // visible index and gives -1.
    EXPECT_EQ(root->VisibleIndexOfChild(c), 1);
    EXPECT_EQ(root->VisibleIndexOfChild(b), -1);
    EXPECT_EQ(root->IndexOfChild(c), 2);
    EXPECT_EQ(root->IndexOfChild(root), -1);
    EXPECT_EQ(a->GetChildCount(), 0);
    EXPECT_EQ(a->GetChild(0), nullptr);
}

TEST(MMItem, InsertReplaceAndRemoveKeepCurvesWithTheirLinks) {
    TreePtr tree = NewTree();
    IMMItem* parent = tree->CreateItem("p", PrivateExpression, 0);
    IMMItem* a = tree->CreateItem("A", MuscleItem, 0);
    IMMItem* b = tree->CreateItem("B", MuscleItem, 0);
    IMMItem* d = tree->CreateItem("D", MuscleItem, 0);
    LinkCurve curve = IdentityCurve();
    // Moves one point off the identity so that this curve can be recognised wherever its link ends
    // up.
    curve.y[2] = 0.5f;
    LinkCurve other = FlatCurve();
    EXPECT_TRUE(parent->AppendChild(a, &other));
    EXPECT_TRUE(parent->InsertChild(b, &curve, 1));  // index == count appends
    // Two children are present, so 2 would be the last valid index and 3 is refused.
    EXPECT_FALSE(parent->InsertChild(d, &curve, 3));
    EXPECT_FALSE(parent->InsertChild(d, nullptr, 0));
    EXPECT_FALSE(a->InsertChild(d, &curve, 0)) << "only expression items have children";

    EXPECT_TRUE(parent->ReplaceChild(b, d));
    EXPECT_EQ(parent->GetChild(1), d);
    // The curve belongs to the slot: D takes over the curve that B was linked with.
    EXPECT_EQ(parent->GetLinkCurve(1)->y[2], 0.5f);
    EXPECT_EQ(b->GetRefCount(), 1) << "items count nothing themselves";
    // B is no longer a child, so there is nothing to replace.
    EXPECT_FALSE(parent->ReplaceChild(b, d));

    // The expression sees the curve's points.
    Expression* expression = dynamic_cast<TargetLink*>(parent)->GetExpression();
    // Room for the 11 points a curve can hold; GetLinkKeys returns how many it filled in, here 3.
    float xs[11], ys[11];
    ASSERT_EQ(expression->GetLinkKeys(1, xs, ys), 3);
    EXPECT_EQ(ys[2], 0.5f);

    LinkCurve tooMany = IdentityCurve();
    tooMany.count = 40;  // cut to the 11 points a curve holds
    EXPECT_TRUE(parent->SetLinkCurve(0, &tooMany));
    EXPECT_EQ(parent->GetLinkCurve(0)->count, 11);
    EXPECT_FALSE(parent->SetLinkCurve(2, &curve));

    EXPECT_EQ(parent->RemoveChildAt(0), a);
    EXPECT_EQ(parent->GetChildCount(), 1);
    // Removing child 0 moves D and its curve down together from index 1 to 0.
    EXPECT_EQ(parent->GetLinkCurve(0)->y[2], 0.5f);
    EXPECT_EQ(parent->GetLinkCurve(1), nullptr);
    EXPECT_EQ(parent->RemoveChildAt(1), nullptr);
    parent->RemoveChildAt(0);
    // The parent was emptied first, so no item is still linked when it is deleted, and the order
    // of deletion does not matter.
    for (IMMItem* item : {parent, a, b, d}) tree->DeleteItem(item);
}

TEST(MMItem, KeysTouchAndRename) {
    TreePtr tree = NewTree();
    IMMItem* joint = tree->CreateItem("j", JointItem, 2);
    // The key packs the joint's axis above its kind: 4 | (2 << 16) = 131076.
    EXPECT_EQ(joint->GetKey(), 131076);
    EXPECT_EQ(dynamic_cast<TargetLink*>(joint)->GetKind(), TargetJointAngle2);
    IMMItem* muscle = tree->CreateItem("m", MuscleItem, 0);
    muscle->SetStamp(3, 4);
    joint->SetStamp(5, 6);
    // Touch draws from a counter shared by the items, so the next call, on another item, returns
    // one more. It also clears the stamp.
    const int first = muscle->Touch();
    EXPECT_EQ(joint->Touch(), first + 1);
    int stamp[2] = {1, 1};
    muscle->GetStamp(stamp);
    EXPECT_EQ(stamp[0] + stamp[1], 0);
    joint->GetStamp(stamp);
    EXPECT_EQ(stamp[0] + stamp[1], 0);

    muscle->Rename("renamed", nullptr);
    EXPECT_STREQ(NameOf(muscle), "renamed");
    EXPECT_EQ(tree->FindItem("m", MuscleItem), muscle) << "renaming an item leaves the index to the tree";
    tree->DeleteItem(joint);
    tree->DeleteItem(muscle);
    // DeleteItem still removes the entry filed under the old name "m", although the item now calls
    // itself "renamed".
    EXPECT_EQ(tree->FindItem("m", MuscleItem), nullptr);
}

TEST(MMItem, CloneCopiesDataAndSharesTheAttachment) {
    TreePtr tree = NewTree();
    Attachment* attachment = AttachmentBlock::Create(9);
    attachment->SetData("abc", 3);
    // For a custom item the third argument carries an attachment pointer as an integer; for a
    // joint the same argument is the axis.
    IMMItem* custom = tree->CreateItem("c", CustomItem, reinterpret_cast<intptr_t>(attachment));
    EXPECT_EQ(attachment->GetRefCount(), 1) << "the item takes over the creation reference";
    custom->SetComment("note");
    custom->SetUserData(42);
    custom->SetValue(0.25f);
    custom->SetStamp(1, 2);
    custom->SetUserFlagA(true);

    MMItem* copy = CloneItem(MMItem::From(custom), true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(attachment->GetRefCount(), 2);
    EXPECT_EQ(copy->GetAttachment(), attachment);
    // The copy starts with count 0 and outside the index, so the tree does not clean it up.
    // Discard has to end it, and that gives back its reference to the shared attachment (2 to 1).
    EXPECT_EQ(copy->GetRefCount(), 0);
    EXPECT_STREQ(copy->GetComment(), "note");
    EXPECT_EQ(copy->GetUserData(), 42);
    EXPECT_EQ(copy->GetValue(), 0.25f);
    EXPECT_EQ(copy->GetFlags(), custom->GetFlags());
    EXPECT_STREQ(copy->NameOrEmpty(), "c");
    EXPECT_NE(copy->GetCustomRef(), MMItem::From(custom)->GetCustomRef());
    EXPECT_EQ(tree->FindItem("c", CustomItem), custom) << "a copy is not filed";
    copy->Discard();
    EXPECT_EQ(attachment->GetRefCount(), 1);
    tree->DeleteItem(custom);
}

}  // namespace
}  // namespace Tavora
