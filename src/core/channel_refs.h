// MuscleRef, JointRef and CustomRef: a name and a registry index each. The
// three behave alike; they stay distinct types so the target families do not
// mix.
#pragma once

#include "core/boundary.h"
#include "core/channel_registry.h"
#include "core/named_object.h"
#include "tavora/channel_ref.h"

namespace Tavora {

template <class Interface>
class ChannelRefImpl final : public Interface, public NamedObject, public RegistryEntry {
public:
    // Registers a new reference named name; null when memory runs out (for
    // the object or for its place in the registry).
    static ChannelRefImpl* Create(const char* name) {
        return Guard(nullptr, [&] { return new ChannelRefImpl(name); });
    }

    const char* LoadName(const char* source) override { return LoadNameField(source); }
    const char* GetName() override { return name_; }
    void Destroy() override { delete this; }
    int GetIndex() override { return RegistryIndex(); }

private:
    explicit ChannelRefImpl(const char* name) { LoadNameField(name); }
    ~ChannelRefImpl() override = default;
};

using MuscleRefImpl = ChannelRefImpl<MuscleRef>;
using JointRefImpl = ChannelRefImpl<JointRef>;
using CustomRefImpl = ChannelRefImpl<CustomRef>;

}  // namespace Tavora
