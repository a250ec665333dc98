#include "eyes/eye.h"

#include <vector>

#include "core/boundary.h"
#include "platform/platform.h"

namespace Tavora {

namespace {
// -1 / y0 of the last link of expression that drives joint's angle `kind`;
// factor is left alone when no link matches.
void FindFactor(Expression* expression, Joint* joint, int kind, float& factor) {
    const int count = expression->GetLinkCount();
    for (int i = 0; i < count; ++i) {
        TargetLink* link = expression->GetLink(i);
        if (link == nullptr || link->GetKind() != kind) continue;
        JointRef* ref = link->GetJointRef();
        if (ref == nullptr || ref->GetName() == nullptr) continue;
        if (!Platform::EqualNoCase(ref->GetName(), joint->GetName())) continue;
        // The buffers are sized from the curve, however many keys it has.
        const int keys = expression->GetLinkKeys(i, nullptr, nullptr);
        if (keys <= 0) continue;
        std::vector<float> xs(static_cast<size_t>(keys)), ys(static_cast<size_t>(keys));
        expression->GetLinkKeys(i, xs.data(), ys.data());
        // A first key of 0 maps no angle to a parameter; the factor stays.
        if (ys[0] != 0.0f) factor = -1.0f / ys[0];
    }
}
}  // namespace

bool Eye::Init(Expression* angle1, Expression* angle2, Joint* joint) {
    if (animator_ == nullptr || joint == nullptr) return false;
    joint_ = joint;
    expression1_ = angle1;
    expression2_ = angle2;
    ResolveFactors();
    return true;
}

bool Eye::InitByTag(Expression* angle1, Expression* angle2, int tag) {
    if (animator_ == nullptr) return false;
    Joint* joint = animator_->FindJointByTag(tag, nullptr);
    if (joint == nullptr) {
        joint_ = nullptr;
        return false;
    }
    return Init(angle1, angle2, joint);
}

// Without memory for a curve's keys a factor stays as it was.
int Eye::ResolveFactors() {
    if (expression1_ == nullptr || joint_ == nullptr) return 0;
    return Guard(0, [&] {
        FindFactor(expression1_, joint_, TargetJointAngle1, factor1_);
        if (expression2_ == nullptr) return 0;
        FindFactor(expression2_, joint_, TargetJointAngle2, factor2_);
        return expression2_->GetLinkCount();
    });
}

bool Eye::RefreshFactors() {
    ResolveFactors();
    return true;
}

void Eye::SetTarget(const Math3D::Vec3* point) {
    if (point != nullptr) target_ = *point;
}

void Eye::Gaze() {
    if (!Complete()) return;
    const EyeAngles current = ExtractAngles(joint_->GetLocalMatrix());
    float aim[16];
    // Straight along Z from the eye the aim is undefined: hold still.
    const EyeAngles goal = AimMatrix(joint_->GetPivotWorldMatrix(), target_, aim) ? ExtractAngles(aim) : current;
    const float keep = 1.0f - weight_;
    angles_.aboutX = keep * current.aboutX + weight_ * goal.aboutX;
    angles_.aboutY = keep * current.aboutY + weight_ * goal.aboutY;
    angles_.aboutZ = keep * current.aboutZ + weight_ * goal.aboutZ;
    expression1_->SetEnabled(false);
    expression2_->SetEnabled(false);
}

void Eye::Drive() {
    if (animator_ == nullptr || expression1_ == nullptr || expression2_ == nullptr) return;
    expression1_->SetEnabled(true);
    expression2_->SetEnabled(true);
    animator_->ApplyExpression(expression1_, angles_.aboutZ * factor1_);
    animator_->ApplyExpression(expression2_, angles_.aboutY * factor2_);
}

}  // namespace Tavora
