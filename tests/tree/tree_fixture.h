// Small helpers for tree tests: an owned tree, items made and linked in one
// line, and the item counts of a subtree by name.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "support/released.h"
#include "tavora/tree.h"
#include "tree/mm_item.h"
#include "tree/mm_tree.h"

namespace Tavora::Testing {

using TreePtr = Owned<IMMTree>;

inline TreePtr NewTree() { return TreePtr(IMMTree::Create()); }

inline const char* NameOf(IMMItem* item) { return MMItem::From(item)->NameOrEmpty(); }

// A new item that the tree alone holds once it is linked: the creation
// reference is dropped after AddChild.
inline IMMItem* Link(IMMTree* tree, IMMItem* parent, const char* name, int kind, intptr_t extra = 0) {
    IMMItem* item = tree->CreateItem(name, kind, extra);
    EXPECT_NE(item, nullptr) << name;
    EXPECT_TRUE(tree->AddChild(parent, item, parent != nullptr ? parent->GetChildCount() : 0, nullptr)) << name;
    item->DropRef();
    return item;
}

// name -> count for every item reached from start, each item once.
inline std::map<std::string, int> Counts(IMMTree* tree, IMMItem* start = nullptr) {
    std::map<std::string, int> counts;
    tree->ForEach(start, [](IMMTree*, IMMItem* item, IMMItem*, void* user) {
        (*static_cast<std::map<std::string, int>*>(user))[NameOf(item)] = item->GetRefCount();
        return 0;
    }, &counts, nullptr);
    return counts;
}

}  // namespace Tavora::Testing
