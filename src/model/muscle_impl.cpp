/*
 * Derives a muscle's axis, length and pull vectors from its end points, contraction and owner
 * joint. UpdateGeometry turns the end points into the axis, SetContraction scales that axis into
 * slack_, and ComputePull or UpdatePull turns slack_ minus the axis into the pull. Each step reads
 * what an earlier one stored, so moved end points need them run in that order.
 */
#include "model/muscle_impl.h"

#include "core/boundary.h"
#include "model/joint_impl.h"

namespace Tavora {

using namespace Math3D;

MuscleImpl::MuscleImpl(const MuscleImpl& other) : Muscle(), NamedObject(other) { CopyFrom(other); }

MuscleImpl& MuscleImpl::operator=(const MuscleImpl& other) {
    if (this != &other) {
        NamedObject::operator=(other);
        CopyFrom(other);
    }
    return *this;
}

void MuscleImpl::CopyFrom(const MuscleImpl& other) {
    channel = other.channel;
    origin_ = other.origin_;
    insertion_ = other.insertion_;
    // Copied although UpdateGeometry derives both directions, since it leaves them untouched when
    // the length is below kEpsilon.
    direction_ = other.direction_;
    scaledDirection_ = other.scaledDirection_;
    owner_ = other.owner_;
    falloff_ = other.falloff_;
    pull_ = other.pull_;
    inversePull_ = other.inversePull_;
    UpdateGeometry();
    SetContraction(other.contraction_);
}

void MuscleImpl::SetContraction(float contraction) {
    contraction_ = contraction;
    complement_ = 1.0f - contraction;
    slack_ = axis_ * complement_;
}

int MuscleImpl::GetFalloffKeys(float* xs, float* ys) {
    const int n = falloff_.Count();
    for (int i = 0; i < n; ++i) {
        if (xs != nullptr) xs[i] = falloff_.KeyX(i);
        if (ys != nullptr) ys[i] = falloff_.KeyY(i);
    }
    return n;
}

bool MuscleImpl::SetFalloffKeys(const float* xs, const float* ys, int count) {
    return Guard(false, [&] { return falloff_.Recreate(xs, ys, count); });
}

void MuscleImpl::UpdateGeometry() {
    axis_ = insertion_ - origin_;
    length_ = std::sqrt(Dot(axis_, axis_));
    if (length_ < kEpsilon) {
        inverseLength_ = 0.0f;
        return;
    }
    inverseLength_ = 1.0f / length_;
    direction_ = axis_ * inverseLength_;
    scaledDirection_ = direction_ * inverseLength_;
}

float MuscleImpl::ComputePull() {
    Vec3 p = slack_ - axis_;
    if (owner_ != nullptr) p = TransformDirection(p, owner_->World());
    pull_ = p;
    const float s = Dot(pull_, pull_);
    // Unlike UpdatePull, this leaves inversePull_ as it was.
    return s <= kEpsilon ? 1e20f : 1.0f / s;
}

void MuscleImpl::UpdatePull() {
    Vec3 p = slack_ - axis_;
    if (owner_ != nullptr) p = TransformDirection(p, owner_->World());
    pull_ = p;
    const float s = Dot(pull_, pull_);
    // Without an owner, axis (0,0,2) and contraction 0.25 give slack_ (0,0,1.5), pull_ (0,0,-0.5),
    // s 0.25 and inversePull_ (0,0,-2).
    inversePull_ = s > kEpsilon ? pull_ / s : pull_ * kFloatMax;
}

}  // namespace Tavora
