/*
 * Keeps one ordered map of names per key, and writes into each filed item where it is filed.
 * Insert, Remove and Clear change the map entry and the item's record together, so either side can
 * find and undo the other.
 */
#include "tree/name_index.h"

#include <new>

#include "tree/mm_item.h"

namespace Tavora {

MMItem* NameIndex::Find(int key, std::string_view name) const {
    const auto names = keys_.find(key);
    if (names == keys_.end()) return nullptr;
    const auto entry = names->second.find(name);
    return entry != names->second.end() ? entry->second : nullptr;
}

bool NameIndex::Insert(int key, std::string_view name, MMItem* item) {
    if (key == kBareJointKey || item == nullptr) return false;
    try {
        auto& names = keys_[key];
        if (names.find(name) != names.end()) return false;
        std::string filedName(name);
        // Everything that may throw is done by here, so running out of memory leaves the item's
        // record as it was. The old entry goes next, because Remove resets the fields set after
        // it.
        names.emplace(filedName, item);
        if (item->filedIn_ != nullptr) item->filedIn_->Remove(item->filedKey_, item->filedName_, item);
        item->filedIn_ = this;
        item->filedKey_ = key;
        item->filedName_ = std::move(filedName);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool NameIndex::Remove(int key, std::string_view name) {
    MMItem* item = Find(key, name);
    return item != nullptr && Remove(key, name, item);
}

bool NameIndex::Remove(int key, std::string_view name, MMItem* item) {
    if (key == kBareJointKey) return false;
    const auto names = keys_.find(key);
    if (names == keys_.end()) return false;
    const auto entry = names->second.find(name);
    if (entry == names->second.end() || entry->second != item) return false;
    names->second.erase(entry);
    item->filedIn_ = nullptr;
    item->filedKey_ = 0;
    // Cleared last, since name may be a view of this very string, as in the call from Insert.
    item->filedName_.clear();
    return true;
}

void NameIndex::Clear() {
    for (auto& names : keys_)
        for (auto& entry : names.second) {
            entry.second->filedIn_ = nullptr;
            entry.second->filedName_.clear();
        }
    keys_.clear();
}

}  // namespace Tavora
