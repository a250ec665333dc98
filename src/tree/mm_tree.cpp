// The tree's structure: creation and sharing by name, links and their
// path-counted references, renaming, replacement and destruction.
#include "tree/mm_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/boundary.h"
#include "core/channel_refs.h"
#include "core/expression_impl.h"
#include "core/named_object.h"
#include "tree/link_curves.h"

namespace Tavora {

namespace {
// Names are kept to 63 characters; lookups use what an item would keep.
std::string_view Kept(const char* name) {
    // A name longer than the limit is cut here just as an item's own name is, so a search with 70
    // characters still finds the item filed under the first 63.
    return std::string_view(name, strnlen(name, kMaxNameLength));
}
}  // namespace

MMTree* MMTree::Make() {
    auto* tree = new (std::nothrow) MMTree();
    if (tree == nullptr) return nullptr;
    tree->index_.reset(new (std::nothrow) NameIndex());
    if (tree->index_ == nullptr) {
        delete tree;
        return nullptr;
    }
    return tree;
}

void MMTree::Release() {
    // DestroyItem also clears root_, so the same check in Destroy finds nothing left to destroy.
    if (root_ != nullptr) DestroyItem(root_);
    Destroy(1);
}

// Bit 0 of flags decides whether the tree object itself goes. Without it the tree lives on with no
// index, which is why lookups and File test index_ for null. With it, the returned pointer must
// not be used.
IMMTree* MMTree::Destroy(int flags) {
    if (root_ != nullptr) DestroyItem(root_);
    index_.reset();
    if (flags & 1) delete this;
    return this;
}

Expression* MMTree::GetRootExpression() {
    MMItem* root = MMItem::From(root_);
    return root != nullptr && root->IsExpressionItem() ? root->GetExpression() : nullptr;
}

Expression* MMTree::FindExpression(const char* name) {
    MMItem* item = FindFiled(SharedExpression, name);
    return item != nullptr ? item->GetExpression() : nullptr;
}

MMItem* MMTree::FindFiled(int key, const char* name) const {
    if (name == nullptr || index_ == nullptr) return nullptr;
    return index_->Find(key, Kept(name));
}

IMMItem* MMTree::FindItem(const char* name, int key) { return FindFiled(key, name); }

bool MMTree::File(MMItem* item) {
    return index_ != nullptr && index_->Insert(item->GetKey(), item->NameOrEmpty(), item);
}

void MMTree::AddToIndex(IMMItem* item) {
    if (MMItem* m = MMItem::From(item)) File(m);
}

// An item whose key and name are already taken still comes back, only unfiled. Whoever needs it
// filed has to look it up afterwards, as CreateItem does.
IMMItem* MMTree::Adopt(MMItem* item) {
    if (item != nullptr) File(item);
    return item;
}

IMMItem* MMTree::CreateCustomItem(CustomRef* ref, Attachment* attachment) {
    return ref != nullptr ? Adopt(MMItem::ForCustom(ref, attachment)) : nullptr;
}

IMMItem* MMTree::CreateJointItem(JointRef* ref, int axis) {
    return ref != nullptr ? Adopt(MMItem::ForJoint(ref, axis)) : nullptr;
}

IMMItem* MMTree::CreateMuscleItem(MuscleRef* ref) {
    return ref != nullptr ? Adopt(MMItem::ForMuscle(ref)) : nullptr;
}

IMMItem* MMTree::CreateExpressionItem(Expression* expression, int kind) {
    return expression != nullptr ? Adopt(MMItem::ForExpression(expression, kind)) : nullptr;
}

MMItem* MMTree::MakeItem(int kind, const char* name, int axis, Attachment* attachment) {
    return MMItem::From(Adopt(MMItem::Make(kind, name, axis, attachment)));
}

// What extra means depends on kind: the axis for a joint, the attachment pointer for a custom
// item, nothing for the others. Every kind except PrivateExpression is shared by name, so asking
// twice gives the same item with one more reference, and extra's attachment is then left
// untouched.
IMMItem* MMTree::CreateItem(const char* name, int kind, intptr_t extra) {
    if (name == nullptr || kind < SharedExpression || kind > CustomItem) return nullptr;
    const int axis = kind == JointItem ? ClampAxis(extra) : 0;
    if (kind != PrivateExpression) {
        if (MMItem* found = FindFiled(ItemKey(kind, axis), name)) {
            found->AddRef();
            return found;
        }
    }
    Attachment* attachment = kind == CustomItem ? reinterpret_cast<Attachment*>(extra) : nullptr;
    MMItem* item = MakeItem(kind, name, axis, attachment);
    // The name is free: an item that is not filed found no memory for it.
    // The attachment then stays the caller's, as when the item cannot be made.
    if (item != nullptr && kind != PrivateExpression && FindFiled(item->GetKey(), name) != item) {
        // The item took over the caller's reference, and discarding it gives that reference up.
        // The extra one added first leaves the caller with what it came with.
        if (attachment != nullptr) attachment->AddRef();
        item->Discard();
        return nullptr;
    }
    return item;
}

// Works in place, so name needs room for the full 64 bytes. If "Arm" is taken, "Arm.1" is tried,
// then "Arm.2". A 63-character base is cut to 61 for ".1" and to 60 for ".10", so the result stays
// at 63 plus the terminator.
char* MMTree::MakeUniqueName(char* name, int key) {
    if (name == nullptr || FindFiled(key, name) == nullptr) return name;
    char base[kNameField];
    // Each round overwrites name, so the suffixes are put on a copy of the original and do not
    // pile up.
    CopyName(base, name);
    const std::size_t baseLength = std::strlen(base);
    for (unsigned n = 1;; ++n) {
        char suffix[16];
        const int suffixLength = std::snprintf(suffix, sizeof suffix, ".%u", n);
        // The base gives way to the suffix so that the result always fits
        // the 64-byte name buffer and every number gives a new name.
        const std::size_t keep = std::min(baseLength, kMaxNameLength - static_cast<std::size_t>(suffixLength));
        std::memcpy(name, base, keep);
        std::memcpy(name + keep, suffix, static_cast<std::size_t>(suffixLength) + 1);
        if (FindFiled(key, name) == nullptr) return name;
    }
}

IMMItem* MMTree::RenameItem(IMMItem* item, const char* name) {
    MMItem* m = MMItem::From(item);
    if (m == nullptr || name == nullptr || index_ == nullptr) return item;
    // The index finds the entry by the old name, so it has to come out before SetName. If another
    // item already holds the new name, this one keeps the name but stays unfiled.
    index_->Remove(m->GetKey(), m->NameOrEmpty(), m);
    m->SetName(name);
    File(m);
    return item;
}

// Renames the item itself only if no other link would notice; otherwise just this one link is
// moved, to the item already filed under the name or to a renamed copy. Callers must go on with
// the returned item, since the old one may be destroyed on the way.
IMMItem* MMTree::RenameChild(IMMItem* parentItem, IMMItem* childItem, const char* name) {
    MMItem* item = MMItem::From(childItem);
    if (item == nullptr || name == nullptr || index_ == nullptr) return childItem;
    MMItem* parent = MMItem::From(parentItem);
    const int key = item->GetKey();
    MMItem* found = FindFiled(key, name);
    // A link gives the child its parent's count, so equal counts mean that every path to the item
    // runs through this parent. With a parent at 2 and the item at 3, one path comes from
    // elsewhere and must keep the old name.
    if (item->GetItemKind() == PrivateExpression || parent == nullptr ||
        (found == nullptr && parent->GetRefCount() == item->GetRefCount())) {
        index_->Remove(key, item->NameOrEmpty(), item);
        item->Rename(name, parent);
        File(item);
        return item;
    }
    if (found == item) return item;
    const int i = parent->IndexOfChild(item);
    if (i < 0) return item;
    const LinkCurve* current = parent->GetLinkCurve(i);
    const LinkCurve curve = current != nullptr ? *current : IdentityCurve();
    MMItem* copy = nullptr;
    MMItem* replacement = found;
    if (replacement == nullptr) {
        // The copy starts at count 0 and gets its count from AddChild below, which also adds the
        // new paths to the children it shares with the original.
        copy = Guard(nullptr, [&] { return CloneItem(item, true); });
        if (copy == nullptr) return item;
        copy->Rename(name, parent);
        if (!File(copy)) {  // the name is free: no memory to file it
            copy->Discard();
            return item;
        }
        replacement = copy;
    }
    // The replacement goes in first, so that a refused link leaves the old
    // one where it was; the old link then sits right after it.
    if (!AddChild(parent, replacement, i, &curve)) {
        if (copy != nullptr) copy->Discard();
        return item;
    }
    RemoveChildAt(parent, i + 1);
    return replacement;
}

bool MMTree::AddChild(IMMItem* parentItem, IMMItem* childItem, int index, const LinkCurve* curve) {
    MMItem* child = MMItem::From(childItem);
    if (child == nullptr) return false;
    if (parentItem == nullptr) {
        if (root_ != nullptr) return false;
        child->AddRef();
        root_ = child;
        return true;
    }
    MMItem* parent = MMItem::From(parentItem);
    // Looks for the parent from the child downwards. A link that closed a circle would leave the
    // walks over the subtree without an end.
    if (parent == nullptr || Contains(parent, child) != nullptr) return false;
    // The parent's kind is decided first, so a joint under a private expression gets the identity
    // or flat curve, not the flat angle one.
    if (curve == nullptr) {
        if (parent->GetItemKind() == PrivateExpression) {
            curve = parent == root_ ? &FlatCurve() : &IdentityCurve();
        } else {
            curve = child->GetItemKind() == JointItem ? &FlatAngleCurve() : &IdentityCurve();
        }
    }
    if (!parent->InsertChild(child, curve, index)) return false;
    // Every path to the parent is now a path to the child and on to all below it. With the parent
    // at 2, the child gains 2, and a grandchild linked twice under the child gains 4. This comes
    // after InsertChild so that a refused link changes no counts.
    AddOverSubtree(child, parent->GetRefCount());
    return true;
}

// Returns the child only if it lives on; null means that it was destroyed or that there was
// nothing to remove.
IMMItem* MMTree::RemoveChildAt(IMMItem* parentItem, int index) {
    MMItem* parent = MMItem::From(parentItem);
    if (parent == nullptr) return nullptr;
    MMItem* child = MMItem::From(parent->RemoveChildAt(index));
    if (child == nullptr) return nullptr;
    AddOverSubtree(child, -parent->GetRefCount());
    if (child->GetRefCount() > 0) return child;
    // DestroyItem ends by dropping one reference, so the subtree is first raised by one. Say
    // parent and child are at 2 and a grandchild with one more link elsewhere is at 3: removal
    // leaves 0 and 1, this makes them 1 and 2, and destruction takes the grandchild back to 1,
    // where it survives.
    AddOverSubtree(child, 1);
    DestroyItem(child);
    return nullptr;
}

bool MMTree::RemoveChild(IMMItem* parentItem, IMMItem* childItem) {
    MMItem* child = MMItem::From(childItem);
    if (parentItem != nullptr) {
        MMItem* parent = MMItem::From(parentItem);
        if (parent == nullptr) return false;
        const int i = parent->IndexOfChild(childItem);
        if (i < 0) return false;
        parent->RemoveChildAt(i);
        AddOverSubtree(child, -parent->GetRefCount());
        if (child->GetRefCount() == 0) {
            AddOverSubtree(child, 1);
            DeleteItem(child);
        }
        return true;
    }
    if (child == nullptr) return false;
    // With no parent the child is taken as the root and loses one path over its whole subtree. The
    // index is emptied as well, so items that other references keep alive are no longer found by
    // name.
    AddOverSubtree(child, -1);
    if (child->GetRefCount() == 0) {
        AddOverSubtree(child, 1);
        DeleteItem(child);
    }
    root_ = nullptr;
    if (index_ != nullptr) index_->Clear();
    return true;
}

namespace {
// Carried through the walk; replaced tells ReplaceItem afterwards whether old lost any link at
// all.
struct Replacement {
    MMItem* old;
    MMItem* replacement;
    int replaced = 0;
};

int ReplaceVisit(IMMTree*, IMMItem* item, IMMItem* parentItem, void* user) {
    auto* job = static_cast<Replacement*>(user);
    // Without a parent there is no link to switch, so the item the walk starts from is not
    // replaced.
    if (item != job->old || parentItem == nullptr) return 0;
    MMItem* parent = MMItem::From(parentItem);
    if (parent != nullptr && parent->ReplaceChild(job->old, job->replacement)) {
        MMTree::AddOverSubtree(job->old, -parent->GetRefCount());
        MMTree::AddOverSubtree(job->replacement, parent->GetRefCount());
        ++job->replaced;
    }
    return 0;
}
}  // namespace

// True means that both are library items, not that a link was changed.
bool MMTree::ReplaceItem(IMMItem* start, IMMItem* oldItem, IMMItem* replacementItem) {
    MMItem* old = MMItem::From(oldItem);
    MMItem* replacement = MMItem::From(replacementItem);
    if (old == nullptr || replacement == nullptr) return false;
    if (start == nullptr) start = root_;
    Replacement job{old, replacement};
    Visit(start, ReplaceVisit, &job, nullptr);
    // The old item is destroyed only after the walk, which may still be inside its subtree while
    // links are being switched.
    if (job.replaced > 0 && old->GetRefCount() == 0) {
        AddOverSubtree(old, 1);
        DestroyItem(old);
    }
    return true;
}

bool MMTree::DestroyItem(IMMItem* target) {
    MMItem* item = MMItem::From(target);
    if (item == nullptr) return false;
    if (item->IsExpressionItem())
        for (int i = item->GetChildCount() - 1; i >= 0; --i) RemoveChildAt(item, i);
    if (root_ == item) root_ = nullptr;
    // Only an item on its last reference leaves the index, and it must do so while its name can
    // still be read; one with further references can still be found.
    if (item->GetRefCount() <= 1 && index_ != nullptr) index_->Remove(item->GetKey(), item->NameOrEmpty(), item);
    item->Release();
    return true;
}

bool MMTree::IsNameFree(const char* name, int exceptKey) {
    for (int key = SharedExpression; key <= CustomItem; ++key)
        if (key != exceptKey && FindFiled(key, name) != nullptr) return false;
    return true;
}

// When several kinds share the name, the order of these tests decides. Names filed only for
// private expressions or custom items give 0.
int MMTree::GetNameKind(const char* name) {
    if (FindFiled(SharedExpression, name) != nullptr) return SharedExpression;
    if (FindFiled(MuscleItem, name) != nullptr) return MuscleItem;
    if (FindFiled(JointItem, name) != nullptr) return JointItem;
    return 0;
}

bool MMTree::IsLinked(IMMItem* parent, IMMItem* item) {
    if (parent == nullptr) return false;
    if (parent->IndexOfChild(item) >= 0) return true;
    // This searches from item down to parent, so true also covers the case where linking item
    // under parent would close a circle.
    return Contains(parent, item) != nullptr;
}

}  // namespace Tavora
