// The tree's walks, the searches built on them and the count walks. An
// expression item's children are its expression's links in link order.
#include <cstdint>

#include "platform/platform.h"
#include "tree/mm_tree.h"

namespace Tavora {

// Adds k once per path, not once per item: if x has children A and B that both hold S, a call with
// k = 1 adds 1 to x, A and B but 2 to S. A later call with -k cancels this only while the links
// below x are unchanged, which the loader relies on when it undoes a link.
void MMTree::AddOverSubtree(MMItem* x, int k) {
    if (x == nullptr) return;
    x->AddToCount(k);
    const int n = x->GetChildCount();
    for (int i = 0; i < n; ++i) AddOverSubtree(x->ChildAt(i), k);
}

// Pre-order walk: fn sees an item before its children, and the first nonzero result ends the whole
// walk and is handed up through every level. An item shared by several parents is shown once per
// path, each time with the parent it was reached through.
int MMTree::Visit(IMMItem* itemIn, VisitFn fn, void* user, IMMItem* parent) {
    if (fn == nullptr || itemIn == nullptr) return 0;
    if (const int r = fn(this, itemIn, parent, user)) return r;
    // An item that From does not recognise has already been shown to fn, but the walk does not go
    // below it.
    MMItem* item = MMItem::From(itemIn);
    if (item == nullptr || !item->IsExpressionItem()) return 0;
    // Read after fn has run on this item, so links fn changes here are counted; changes made from
    // deeper calls no longer move this bound.
    const int n = item->GetChildCount();
    for (int i = 0; i < n; ++i) {
        MMItem* child = item->ChildAt(i);
        if (child == nullptr) continue;
        if (const int r = Visit(child, fn, user, item)) return r;
    }
    return 0;
}

// A nonzero result from fn only closes the branch below that item. The results of the children are
// dropped, so siblings are still visited, and the caller gets a nonzero value only when fn
// returned it for the start item itself.
int MMTree::VisitPruned(IMMItem* itemIn, VisitFn fn, void* user, IMMItem* parent) {
    if (fn == nullptr || itemIn == nullptr) return 0;
    if (const int r = fn(this, itemIn, parent, user)) return r;
    MMItem* item = MMItem::From(itemIn);
    if (item == nullptr || !item->IsExpressionItem()) return 0;
    const int n = item->GetChildCount();
    for (int i = 0; i < n; ++i)
        if (MMItem* child = item->ChildAt(i)) VisitPruned(child, fn, user, item);
    return 0;
}

// A disabled item is neither shown to fn nor entered, and that holds for the start item too.
// Unlike Visit, this walk also passes over items that From does not recognise.
int MMTree::VisitEnabled(IMMItem* itemIn, VisitFn fn, void* user, IMMItem* parent) {
    MMItem* item = MMItem::From(itemIn);
    if (fn == nullptr || item == nullptr || !item->IsEnabled()) return 0;
    if (const int r = fn(this, item, parent, user)) return r;
    if (!item->IsExpressionItem()) return 0;
    const int n = item->GetChildCount();
    for (int i = 0; i < n; ++i) {
        MMItem* child = item->ChildAt(i);
        if (child == nullptr) continue;
        if (const int r = VisitEnabled(child, fn, user, item)) return r;
    }
    return 0;
}

// Children come before their parent, so a nonzero result from a child ends the walk before fn sees
// any of its ancestors.
int MMTree::VisitPostOrder(IMMItem* itemIn, VisitFn fn, void* user, IMMItem* parent) {
    if (fn == nullptr || itemIn == nullptr) return 0;
    MMItem* item = MMItem::From(itemIn);
    if (item != nullptr && item->IsExpressionItem()) {
        const int n = item->GetChildCount();
        for (int i = 0; i < n; ++i) {
            MMItem* child = item->ChildAt(i);
            if (child == nullptr) continue;
            if (const int r = VisitPostOrder(child, fn, user, item)) return r;
        }
    }
    return fn(this, itemIn, parent, user);
}

// Shows direct children only, never the start item. The last parameter is ignored because fn
// always gets the start item as the parent.
int MMTree::VisitChildren(IMMItem* itemIn, VisitFn fn, void* user, IMMItem*) {
    MMItem* item = MMItem::From(itemIn);
    if (fn == nullptr || item == nullptr || !item->IsExpressionItem()) return 0;
    // The count is read again on each pass, so a callback that changes the child list moves the
    // end of the loop with it.
    for (int i = 0; i < item->GetChildCount(); ++i) {
        MMItem* child = item->ChildAt(i);
        if (child == nullptr) continue;
        if (const int r = fn(this, child, item, user)) return r;
    }
    return 0;
}

int MMTree::VisitLeaves(IMMItem* itemIn, VisitFn fn, void* user, IMMItem* parent) {
    if (fn == nullptr || itemIn == nullptr) return 0;
    MMItem* item = MMItem::From(itemIn);
    // An expression item without children counts as a leaf. One whose child slots are all null
    // does not: the loop skips them and fn is not called at all.
    if (item != nullptr && item->IsExpressionItem() && item->GetChildCount() > 0) {
        for (int i = 0; i < item->GetChildCount(); ++i) {
            MMItem* child = item->ChildAt(i);
            if (child == nullptr) continue;
            if (const int r = VisitLeaves(child, fn, user, item)) return r;
        }
        return 0;
    }
    return fn(this, itemIn, parent, user);
}

// A null start means the root, and with no root either the walk returns 0. The parent argument
// reaches fn only for the start item; below it the walk supplies the real parents.
int MMTree::ForEach(IMMItem* start, VisitFn fn, void* user, IMMItem* parent) {
    return Visit(start != nullptr ? start : root_, fn, user, parent);
}

int MMTree::ForEachPostOrder(IMMItem* start, VisitFn fn, void* user, IMMItem* parent) {
    return VisitPostOrder(start != nullptr ? start : root_, fn, user, parent);
}

int MMTree::ForEachPruned(IMMItem* start, VisitFn fn, void* user, IMMItem* parent) {
    return VisitPruned(start != nullptr ? start : root_, fn, user, parent);
}

int MMTree::ForEachLeaf(IMMItem* start, VisitFn fn, void* user, IMMItem* parent) {
    return VisitLeaves(start != nullptr ? start : root_, fn, user, parent);
}

int MMTree::ForEachChild(IMMItem* start, VisitFn fn, void* user, IMMItem* parent) {
    return VisitChildren(start != nullptr ? start : root_, fn, user, parent);
}

namespace {
// What a search looks for, and what it found. Walk results are ints, so
// the match travels in the query and the callback only says "stop".
struct Query {
    int value = 0;
    // Compared by address and never dereferenced. For item searches it has to be set from an
    // IMMItem pointer, the type the callbacks compare it with.
    const void* pointer = nullptr;
    const char* name = nullptr;
    int kind = 0;
    IMMItem* found = nullptr;
};

// The 1 makes Visit and VisitEnabled stop, so the first match in walk order is the one kept.
int Found(Query* query, IMMItem* item) {
    query->found = item;
    return 1;
}

int MatchUserData(IMMTree*, IMMItem* item, IMMItem*, void* user) {
    auto* query = static_cast<Query*>(user);
    return item->GetUserData() == query->value ? Found(query, item) : 0;
}

int MatchAttachment(IMMTree*, IMMItem* item, IMMItem*, void* user) {
    auto* query = static_cast<Query*>(user);
    return item->GetAttachment() == query->pointer ? Found(query, item) : 0;
}

int MatchItem(IMMTree*, IMMItem* item, IMMItem*, void* user) {
    auto* query = static_cast<Query*>(user);
    return item == query->pointer ? Found(query, item) : 0;
}

// Items that From does not recognise have no name to compare and never match.
bool NameIs(IMMItem* item, const char* name) {
    MMItem* m = MMItem::From(item);
    return m != nullptr && Platform::EqualExact(m->NameOrEmpty(), name);
}

int MatchName(IMMTree*, IMMItem* item, IMMItem*, void* user) {
    auto* query = static_cast<Query*>(user);
    return NameIs(item, query->name) ? Found(query, item) : 0;
}

int MatchNameAndKind(IMMTree*, IMMItem* item, IMMItem*, void* user) {
    auto* query = static_cast<Query*>(user);
    return item->GetItemKind() == query->kind && NameIs(item, query->name) ? Found(query, item) : 0;
}

// Reports the parent the walk came through, which is null when the match is the start item.
int MatchParent(IMMTree*, IMMItem* item, IMMItem* parent, void* user) {
    auto* query = static_cast<Query*>(user);
    return item == query->pointer ? Found(query, parent) : 0;
}
}  // namespace

IMMItem* MMTree::FindByUserData(int value, IMMItem* start) {
    Query query;
    query.value = value;
    Visit(start != nullptr ? start : root_, MatchUserData, &query, nullptr);
    return query.found;
}

// A null attachment is not turned away: it finds the first item whose GetAttachment returns null.
IMMItem* MMTree::FindByAttachment(Attachment* attachment, IMMItem* start) {
    Query query;
    query.pointer = attachment;
    Visit(start != nullptr ? start : root_, MatchAttachment, &query, nullptr);
    return query.found;
}

// The start item itself counts as contained, and the result is the item rather than a bool.
IMMItem* MMTree::Contains(IMMItem* item, IMMItem* start) {
    if (item == nullptr) return nullptr;
    Query query;
    query.pointer = item;
    Visit(start != nullptr ? start : root_, MatchItem, &query, nullptr);
    return query.found;
}

IMMItem* MMTree::FindByNameAndKind(const char* name, int kind, IMMItem* start) {
    if (name == nullptr) return nullptr;
    Query query;
    query.name = name;
    query.kind = kind;
    Visit(start != nullptr ? start : root_, MatchNameAndKind, &query, nullptr);
    return query.found;
}

IMMItem* MMTree::FindByName(const char* name, IMMItem* start) {
    if (name == nullptr) return nullptr;
    Query query;
    query.name = name;
    Visit(start != nullptr ? start : root_, MatchName, &query, nullptr);
    return query.found;
}

// Searches from the root only. A shared item yields the first parent in pre-order, and null means
// either that the item is the root or that it is not below it.
IMMItem* MMTree::FindParent(IMMItem* item) {
    if (item == nullptr) return nullptr;
    Query query;
    query.pointer = item;
    Visit(root_, MatchParent, &query, nullptr);
    return query.found;
}

// True when at least one path from start to the item has every item on it enabled, both ends
// included. If S hangs below a disabled A and an enabled B, it is still reached through B.
bool MMTree::IsReachable(IMMItem* item, IMMItem* start) {
    if (item == nullptr) return false;
    Query query;
    query.pointer = item;
    VisitEnabled(start != nullptr ? start : root_, MatchItem, &query, nullptr);
    return query.found != nullptr;
}

}  // namespace Tavora
