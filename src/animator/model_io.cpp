// The animator's side of model images: the two loaders over the model
// reader, the packed writer, and the weights recomputed on request.
#include <climits>
#include <new>

#include "animator/animator.h"
#include "core/boundary.h"
#include "model/model_image.h"
#include "model/skin_influences.h"

namespace Tavora {

namespace {
using ImageReaderFn = std::optional<ImageError> (*)(const unsigned char*, std::size_t, const ReadOptions&, Model&);

// Reads an image with the reader of its kind, then lets the animator finish
// the model; memory running out anywhere fails the load.
template <class Finish>
bool Load(ImageReaderFn read, const unsigned char* image, int size, bool playback, float threshold,
          int maxInfluences, Model& model, Finish finish) {
    if (size < 0) return false;
    ReadOptions options;
    options.playback = playback;
    options.threshold = threshold;
    options.maxInfluences = maxInfluences;
    try {
        if (read(image, static_cast<std::size_t>(size), options, model)) return false;
        finish();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
}  // namespace

bool Animator::LoadPacked(const unsigned char* image, int size, bool playback, float threshold, int maxInfluences) {
    return Load(ReadPackedImage, image, size, playback, threshold, maxInfluences, model_, [this] {
        RebuildChannelLayout();
        skin_.Rebuild(model_);
        BuildNeckZones();
    });
}

// Fixed-record images carry no vertex sets, hence no neck zones.
bool Animator::LoadFixed(const unsigned char* image, int size, bool playback, float threshold, int maxInfluences) {
    return Load(ReadFixedImage, image, size, playback, threshold, maxInfluences, model_, [this] {
        RebuildChannelLayout();
        skin_.Rebuild(model_);
    });
}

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
