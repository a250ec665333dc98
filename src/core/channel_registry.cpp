#include "core/channel_registry.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/platform.h"

namespace Tavora {

namespace {

struct Registry {
    std::vector<RegistryEntry*> entries;  // null marks a free position
    // The free positions as a min-heap, so that reuse is lowest first
    // without scanning the array. Its capacity follows the array's, so
    // freeing a position never allocates.
    std::vector<int> free;
    int live = 0;
};

// Constructed on first use and never destroyed, so references that outlive
// static destruction (a host releasing at exit) still unregister safely.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

}  // namespace

RegistryEntry::RegistryEntry() {
    Platform::ScopedLock lock(Platform::LockId::Registry);
    Registry& r = TheRegistry();
    if (!r.free.empty()) {
        std::pop_heap(r.free.begin(), r.free.end(), std::greater<int>());
        index_ = r.free.back();
        r.free.pop_back();
        r.entries[static_cast<size_t>(index_)] = this;
    } else {
        // Both arrays grow before anything is filed, so that running out of
        // memory (the constructor throws then) leaves the registry as it was.
        if (r.entries.size() == r.entries.capacity()) r.entries.reserve(std::max<size_t>(16, 2 * r.entries.size()));
        r.free.reserve(r.entries.capacity());
        index_ = static_cast<int>(r.entries.size());
        r.entries.push_back(this);
    }
    ++r.live;
}

RegistryEntry::~RegistryEntry() {
    Platform::ScopedLock lock(Platform::LockId::Registry);
    Registry& r = TheRegistry();
    r.entries[static_cast<size_t>(index_)] = nullptr;
    r.free.push_back(index_);
    std::push_heap(r.free.begin(), r.free.end(), std::greater<int>());
    --r.live;
}

int ChannelRegistry::LiveCount() {
    Platform::ScopedLock lock(Platform::LockId::Registry);
    return TheRegistry().live;
}

}  // namespace Tavora
