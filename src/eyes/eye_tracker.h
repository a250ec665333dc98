// The gaze controller behind IEyeTracking.
#pragma once

#include <functional>
#include <vector>

#include "eyes/eye.h"
#include "tavora/eye_tracking.h"

namespace Tavora {

// Owns its eyes and borrows the animator. A pointer from AddEye or GetEye dangles once
// RemoveEyeAt, RemoveEye, ClearEyes or the destructor has deleted that eye.
class EyeTracker final : public IEyeTracking {
public:
    // Eyes already added keep the animator they were built with; RunFrame and later eyes use the
    // new one.
    bool SetAnimator(IAnimator* animator) override;
    IEye* AddEye(Expression* angle1, Expression* angle2, Joint* joint) override;
    IEye* AddEyeByTag(Expression* angle1, Expression* angle2, int tag) override;
    int GetEyeCount() override { return static_cast<int>(eyes_.size()); }
    IEye* GetEye(int index) override;
    bool RemoveEyeAt(int index) override;
    bool RemoveEye(IEye* eye) override;
    void ClearEyes() override;
    void SetTarget(const Math3D::Vec3* point) override;
    void SetWeight(float weight) override;
    void SetAveraging(float averaging) override { averaging_ = averaging; }
    void RefreshFactors() override;
    bool Update(FrameFunction frame) override;
    bool UpdateWithSequencer(ISequencer* sequencer, uint32_t t) override;
    void Release() override { delete this; }

    // One frame with the host's part given as any callable.
    bool RunFrame(const std::function<void(IAnimator*)>& frame);

    ~EyeTracker() { ClearEyes(); }

private:
    // Null without an animator, or when memory runs out.
    Eye* NewEye();

    IAnimator* animator_ = nullptr;
    std::vector<Eye*> eyes_;  // owned
    // 0 keeps each eye's own angles, 1 gives the enabled eyes their mean; not clamped.
    float averaging_ = 0.0f;
};

}  // namespace Tavora
