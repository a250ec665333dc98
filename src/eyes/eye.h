// One tracked eye: its joint, the two expressions that turn it and the
// angles of the current frame.
#pragma once

#include "eyes/gaze_math.h"
#include "tavora/eye_tracking.h"

namespace Tavora {

class Eye final : public IEye {
public:
    explicit Eye(IAnimator* animator) : animator_(animator) {}
    ~Eye() = default;

    bool Init(Expression* angle1, Expression* angle2, Joint* joint) override;
    bool InitByTag(Expression* angle1, Expression* angle2, int tag) override;
    int ResolveFactors() override;
    void SetTarget(const Math3D::Vec3* point) override;
    void SetWeight(float weight) override { weight_ = weight; }
    bool IsEnabled() override { return enabled_; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool RefreshFactors() override;

    // Aims the eye for this frame and disables its expressions, so that
    // whatever else drives them this frame contributes nothing.
    void Gaze();
    // Enables the expressions again and applies the frame's angles.
    void Drive();

    bool Complete() const { return joint_ != nullptr && expression1_ != nullptr && expression2_ != nullptr; }
    Joint* joint() const { return joint_; }
    EyeAngles& angles() { return angles_; }

private:
    Joint* joint_ = nullptr;
    Expression* expression1_ = nullptr;
    Expression* expression2_ = nullptr;
    float factor1_ = 0.0f;
    float factor2_ = 0.0f;
    EyeAngles angles_;
    Math3D::Vec3 target_{0, 0, 0};
    float weight_ = 0.0f;
    IAnimator* animator_;
    bool enabled_ = true;
};

}  // namespace Tavora
