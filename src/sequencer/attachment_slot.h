// The one attachment a clip, track or sequencer holds: a reference taken
// when it is set and dropped when it is replaced.
#pragma once

#include <new>

#include "tavora/attachment.h"

namespace Tavora {

// Takes a reference on a and drops the one slot held; the same object again
// changes nothing.
inline void ReplaceAttachment(Attachment*& slot, Attachment* a) {
    if (a == slot) return;
    if (slot != nullptr) slot->ReleaseAndDelete();
    slot = a;
    if (slot != nullptr) slot->AddRef();
}

// A copied holder gets its own copy of the source's attachment, holding the
// only reference to it; without a source attachment the slot stays. Throws
// std::bad_alloc, leaving the slot, when no copy can be made.
inline void CopyAttachment(Attachment*& slot, Attachment* source) {
    if (source == nullptr) return;
    Attachment* copy = source->Clone();
    if (copy == nullptr) throw std::bad_alloc();
    ReplaceAttachment(slot, copy);
    copy->ReleaseAndDelete();
}

}  // namespace Tavora
