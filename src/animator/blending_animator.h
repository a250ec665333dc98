// An animator whose channel sink scales every plain and override value by a
// blend weight in [0, 1]; custom values are not scaled.
#pragma once

#include "animator/animator.h"

namespace Tavora {

class BlendingAnimator final : public Animator {
public:
    float GetBlendWeight() override { return blendWeight_; }
    void SetBlendWeight(float weight) override;
    void AddValue(int index, float value, int component) override;
    void AddOverrideValue(int index, float value, int component) override;

private:
    ~BlendingAnimator() override = default;

    float blendWeight_ = 1.0f;
};

}  // namespace Tavora
