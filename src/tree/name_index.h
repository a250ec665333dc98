// The tree's index of items by key and name. Names compare byte by byte
// (case-sensitive, a proper prefix first). The index holds no references;
// an item is filed under at most one pair, and an item that ends while filed
// takes its entry with it.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace Tavora {

class MMItem;

class NameIndex {
public:
    // The bare joint kind is never a key: joint items are filed under
    // 4 | axis << 16.
    static constexpr int kBareJointKey = 4;

    NameIndex() = default;
    NameIndex(const NameIndex&) = delete;
    NameIndex& operator=(const NameIndex&) = delete;
    ~NameIndex() { Clear(); }

    MMItem* Find(int key, std::string_view name) const;
    // False, changing nothing, for the bare joint key or a pair already
    // filed: the first item filed under a pair keeps it. An item filed
    // elsewhere before leaves its old entry.
    bool Insert(int key, std::string_view name, MMItem* item);
    // False for the bare joint key or a pair that is not filed.
    bool Remove(int key, std::string_view name);
    // Removes the pair only when it holds item.
    bool Remove(int key, std::string_view name, MMItem* item);
    void Clear();

private:
    std::map<int, std::map<std::string, MMItem*, std::less<>>> keys_;
};

}  // namespace Tavora
