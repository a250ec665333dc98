// Loading a model image: the two front ends of the three public loads and
// the one load behind them, built on the model reader, which tells the two
// kinds of image apart by their first word.
#include <new>
#include <vector>

#include "animator/animator.h"
#include "model/model_image.h"

namespace Tavora {

void Animator::DiscardModel() {
    UnbindAll();
    model_.Clear();
    neck_.Clear();
    skin_.Invalidate();
    channels_.Layout(model_);
}

bool Animator::LoadForPlayback(const void* image, int size, float threshold, int maxInfluences) {
    DiscardModel();
    if (image == nullptr || size < 4) return false;
    model_.playback = true;
    if (static_cast<double>(threshold) < 1e-20) threshold = 1e-20f;  // NaN passes unchanged
    return Load(image, size, ReadOptions{.playback = true, .threshold = threshold, .maxInfluences = maxInfluences});
}

bool Animator::LoadForEditing(const void* image, int size) {
    DiscardModel();
    model_.playback = false;
    if (image == nullptr || size < 4) return false;
    return Load(image, size, ReadOptions{.playback = false});
}

// A refused image, or memory running out anywhere, leaves the model empty;
// an accepted one ends in its rest pose.
bool Animator::Load(const void* image, int size, const ReadOptions& options) {
    bool loaded = false;
    try {
        loaded = !ReadModelImage(image, static_cast<std::size_t>(size), options, model_);
        if (loaded) {
            channels_.Layout(model_);
            skin_.Rebuild(model_);
            BuildNeckZones();
        }
    } catch (const std::bad_alloc&) {
        loaded = false;
    }
    if (!loaded) {
        DiscardModel();
        return false;
    }
    ResetFrame();
    UpdateChannels();
    UpdateJoints();
    return true;
}

// The neck zones are bound against the load-time pose, static vertices
// included; a model without neck sets costs no extra frame.
void Animator::BuildNeckZones() {
    neck_.Clear();
    const int lines = NeckZones::CountLines(model_);
    if (lines == 0) return;
    UpdateJoints();
    std::vector<float> pose(3 * static_cast<std::size_t>(model_.vertexCount), 0.0f);
    const bool staticOutput = staticOutput_;
    staticOutput_ = true;
    const bool posed = ComputeVertices(pose.data(), 3);
    staticOutput_ = staticOutput;
    if (!posed) throw std::bad_alloc();  // fails the load
    NeckLine reference;
    if (ReferenceLine(reference)) neck_.Build(model_, pose.data(), lines, reference);
}

}  // namespace Tavora
