// The process-wide registry that hands every live channel reference a small
// unique index. Freed positions are reused, lowest first; the array never
// shrinks. Registration and unregistration run under the registry lock.
#pragma once

namespace Tavora {

class RegistryEntry {
public:
    RegistryEntry();
    RegistryEntry(const RegistryEntry&) = delete;
    RegistryEntry& operator=(const RegistryEntry&) = delete;
    virtual ~RegistryEntry();

    int RegistryIndex() const { return index_; }

private:
    int index_;
};

namespace ChannelRegistry {
// Number of live entries, for tests and diagnostics.
int LiveCount();
}  // namespace ChannelRegistry

}  // namespace Tavora
