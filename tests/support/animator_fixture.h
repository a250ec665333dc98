// Animators loaded from images that the model kit writes.
#pragma once

#include <memory>
#include <vector>

#include "animator/animator.h"
#include "modelkit/modelkit.h"
#include "support/released.h"
#include "tavora/tavora.h"

namespace Tavora::Testing {

using AnimatorPtr = Owned<IAnimator>;

enum class LoadKind { Playback, Editing };

// A new animator with the model loaded; fails the calling test when the load
// is refused.
inline AnimatorPtr LoadAnimator(const ModelKit::ModelDesc& desc, LoadKind kind = LoadKind::Editing,
                                bool blending = false) {
    AnimatorPtr a(blending ? IAnimator::CreateBlending() : IAnimator::Create());
    const std::vector<unsigned char> image = ModelKit::Packed(desc);
    const bool loaded = kind == LoadKind::Editing ? a->LoadModelExact(image.data(), static_cast<int>(image.size()))
                                                  : a->LoadModel(image.data(), static_cast<int>(image.size()));
    if (!loaded) ADD_FAILURE() << "the model kit's image did not load";
    return a;
}

inline Animator& Impl(const AnimatorPtr& a) { return *static_cast<Animator*>(a.get()); }

}  // namespace Tavora::Testing
