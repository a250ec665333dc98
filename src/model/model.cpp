// Name lookups on the model: the first match in array order wins, so of two
// components with the same name the lower index is found.
#include "model/model.h"

#include "platform/platform.h"

namespace Tavora {

namespace {
template <class Named>
int FindByName(const std::vector<Named>& items, const char* name) {
    if (name == nullptr) return -1;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (Platform::EqualNoCase(items[i].Name(), name)) return static_cast<int>(i);
    return -1;
}
}  // namespace

int FindMuscleIndex(const Model& model, const char* name) { return FindByName(model.muscles, name); }
int FindJointIndex(const Model& model, const char* name) { return FindByName(model.joints, name); }
int FindVertexSetIndex(const Model& model, const char* name) { return FindByName(model.vertexSets, name); }

}  // namespace Tavora
