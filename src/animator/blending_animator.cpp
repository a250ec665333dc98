/*
 * Clamps the blend weight to 0 to 1 and scales values on their way to the accumulators.
 */
#include "animator/blending_animator.h"

namespace Tavora {

void BlendingAnimator::SetBlendWeight(float weight) {
    if (weight > 1.0f)
        blendWeight_ = 1.0f;
    else if (weight < 0.0f)
        blendWeight_ = 0.0f;
    else
        blendWeight_ = weight;
}

void BlendingAnimator::AddValue(int index, float value, int component) {
    AccumulatePlain(index, value * blendWeight_, component);
}

void BlendingAnimator::AddOverrideValue(int index, float value, int component) {
    // At weight 0.5 a value of 0.8 arrives as 0.4; the mix is unscaled.
    AccumulateOverride(index, value * blendWeight_, component);
}

}  // namespace Tavora
