// The two load front ends shared by the three public loads.
#include "animator/animator.h"
#include "io/byte_order.h"
#include "model/model_image.h"

namespace Tavora {

void Animator::DiscardModel() {
    UnbindAll();
    model_.Clear();
    neck_.Clear();
    skin_.Invalidate();
    RebuildChannelLayout();
}

bool Animator::LoadForPlayback(const void* image, int size, float threshold, int maxInfluences) {
    DiscardModel();
    if (image == nullptr || size < 4) return false;
    model_.playback = true;
    if (static_cast<double>(threshold) < 1e-20) threshold = 1e-20f;  // NaN passes unchanged
    return LoadImage(static_cast<const unsigned char*>(image), size, true, threshold, maxInfluences);
}

bool Animator::LoadForEditing(const void* image, int size) {
    DiscardModel();
    model_.playback = false;
    if (image == nullptr || size < 4) return false;
    return LoadImage(static_cast<const unsigned char*>(image), size, false, 0.0f, -1);
}

// Picks the loader by the image's first word. A refused image leaves the
// model empty; an accepted one ends in its rest pose.
bool Animator::LoadImage(const unsigned char* bytes, int size, bool playback, float threshold, int maxInfluences) {
    const std::uint32_t magic = ByteOrder::LoadU32(bytes);
    bool loaded = false;
    if (magic == kPackedMagic)
        loaded = LoadPacked(bytes, size, playback, threshold, maxInfluences);
    else if (magic == kFixedMagic)
        loaded = LoadFixed(bytes, size, playback, threshold, maxInfluences);
    if (!loaded) {
        DiscardModel();
        return false;
    }
    ResetFrame();
    UpdateChannels();
    UpdateJoints();
    return true;
}

}  // namespace Tavora
