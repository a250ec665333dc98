// Eye tracking driven by a sequence: the weight is the sum of the active
// "EYE_TRACKING" curves, the rest of the frame is the sequence itself. The
// running total lives in this call, so trackers on several threads do not
// disturb each other.
#include "eyes/eye_tracker.h"
#include "platform/platform.h"
#include "tavora/sequencer.h"

namespace Tavora {

namespace {
constexpr const char* kEyeTrackingCurve = "EYE_TRACKING";

int AddUnboundCurve(ISequencer*, const char* name, float value, int, int32_t, void* user) {
    if (name != nullptr && Platform::EqualNoCase(name, kEyeTrackingCurve)) *static_cast<float*>(user) += value;
    return 0;
}

int AddBoundCurve(ISequencer*, Expression* expression, float value, int, int32_t, void* user) {
    const char* name = expression != nullptr ? expression->GetName() : nullptr;
    if (name != nullptr && Platform::EqualNoCase(name, kEyeTrackingCurve)) *static_cast<float*>(user) += value;
    return 0;
}
}  // namespace

bool EyeTracker::UpdateWithSequencer(ISequencer* sequencer, uint32_t t) {
    if (sequencer == nullptr) return false;
    float total = 0.0f;
    sequencer->EnumCurveValues(t, &AddUnboundCurve, &total);
    sequencer->EnumTargetValues(t, &AddBoundCurve, &total);
    SetWeight(total < -1.0f ? -1.0f : (total > 1.0f ? 1.0f : total));
    return RunFrame([sequencer, t](IAnimator* animator) { sequencer->Apply(animator, t); });
}

}  // namespace Tavora
