/*
 * Makes an empty clip of the class matching a kind number and names it, returning null instead of
 * a clip without its requested name.
 */
#include "sequencer/clip_factory.h"

#include <new>

#include "sequencer/curve_clip.h"
#include "sequencer/segment_clip.h"
#include "sequencer/text_clip.h"

namespace Tavora {

IClip* CreateClip(std::int32_t kind, const char* name) {
    IClip* clip = nullptr;
    switch (kind) {
        case CurveClipKind: clip = new (std::nothrow) CurveClip(); break;
        case TextClipKind: clip = new (std::nothrow) TextClip(); break;
        case SegmentClipKind: clip = new (std::nothrow) SegmentClip(); break;
        default: return nullptr;
    }
    if (clip == nullptr) return nullptr;
    clip->SetName(name);
    // SetName returns nothing, so reading the name back is how a failed copy shows.
    if (name != nullptr && clip->GetName() == nullptr) {  // no memory for the name
        clip->Release();
        return nullptr;
    }
    return clip;
}

}  // namespace Tavora
