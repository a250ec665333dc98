#include "core/channel_registry.h"

#include <vector>

#include "platform/platform.h"

namespace Tavora {

namespace {

struct Registry {
    std::vector<RegistryEntry*> entries;  // null marks a free position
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
    const int size = static_cast<int>(r.entries.size());
    if (r.live < size) {
        int i = 0;
        while (r.entries[i] != nullptr) ++i;
        r.entries[i] = this;
        index_ = i;
    } else {
        r.entries.push_back(this);
        index_ = size;
    }
    ++r.live;
}

RegistryEntry::~RegistryEntry() {
    Platform::ScopedLock lock(Platform::LockId::Registry);
    Registry& r = TheRegistry();
    r.entries[index_] = nullptr;
    --r.live;
}

int ChannelRegistry::LiveCount() {
    Platform::ScopedLock lock(Platform::LockId::Registry);
    return TheRegistry().live;
}

}  // namespace Tavora
