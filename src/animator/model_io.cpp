// The animator's side of the packed writer, and the weights recomputed on
// request.
#include <climits>

#include "animator/animator.h"
#include "core/boundary.h"
#include "model/model_image.h"
#include "model/skin_influences.h"

namespace Tavora {

// The size is an int in the interface; a model read from an image always
// fits, since nothing grows it after the load.
int Animator::GetModelSize() {
    const std::size_t size = PackedImageSize(model_);
    return size > static_cast<std::size_t>(INT_MAX) ? 0 : static_cast<int>(size);
}

bool Animator::SaveModel(void* buffer) {
    return Guard(false, [&] { return WritePackedImage(model_, static_cast<unsigned char*>(buffer)); });
}

void Animator::RecomputeSkinWeights() {
    Guard([&] {
        RecomputeInfluenceWeights(model_);
        skin_.Rebuild(model_);
    });
}

}  // namespace Tavora
