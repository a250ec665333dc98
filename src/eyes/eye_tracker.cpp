/*
 * Keeps a list of eyes and wraps their work around the host's part of each frame. RunFrame has the
 * eyes compute their angles, draws the enabled ones toward their mean, runs the host's part and
 * then lets the eyes apply their angles. An animator must be set before an eye can be added or a
 * frame run.
 */
#include "eyes/eye_tracker.h"

#include <algorithm>
#include <new>

#include "core/boundary.h"

namespace Tavora {

bool EyeTracker::SetAnimator(IAnimator* animator) {
    if (animator == nullptr) return false;
    animator_ = animator;
    return true;
}

Eye* EyeTracker::NewEye() {
    if (animator_ == nullptr) return nullptr;
    auto* eye = new (std::nothrow) Eye(animator_);
    if (eye == nullptr) return nullptr;
    // Growing the list may throw; Guard turns that into false, so the new eye is deleted instead
    // of leaked.
    if (!Guard(false, [&] { return eyes_.push_back(eye), true; })) {
        delete eye;
        return nullptr;
    }
    return eye;
}

// The eye is kept even when Init fails: it stays inert until initialised.
IEye* EyeTracker::AddEye(Expression* angle1, Expression* angle2, Joint* joint) {
    Eye* eye = NewEye();
    if (eye != nullptr) eye->Init(angle1, angle2, joint);
    return eye;
}

IEye* EyeTracker::AddEyeByTag(Expression* angle1, Expression* angle2, int tag) {
    Eye* eye = NewEye();
    if (eye != nullptr) eye->InitByTag(angle1, angle2, tag);
    return eye;
}

IEye* EyeTracker::GetEye(int index) {
    if (index < 0 || index >= GetEyeCount()) return nullptr;
    return eyes_[static_cast<size_t>(index)];
}

bool EyeTracker::RemoveEyeAt(int index) {
    if (index < 0 || index >= GetEyeCount()) return false;
    delete eyes_[static_cast<size_t>(index)];
    eyes_.erase(eyes_.begin() + index);
    return true;
}

bool EyeTracker::RemoveEye(IEye* eye) {
    auto it = std::find(eyes_.begin(), eyes_.end(), eye);
    return it != eyes_.end() && RemoveEyeAt(static_cast<int>(it - eyes_.begin()));
}

void EyeTracker::ClearEyes() {
    for (Eye* eye : eyes_) delete eye;
    eyes_.clear();
}

void EyeTracker::SetTarget(const Math3D::Vec3* point) {
    for (Eye* eye : eyes_) eye->SetTarget(point);
}

void EyeTracker::SetWeight(float weight) {
    for (Eye* eye : eyes_) eye->SetWeight(weight);
}

void EyeTracker::RefreshFactors() {
    for (Eye* eye : eyes_) eye->RefreshFactors();
}

bool EyeTracker::RunFrame(const std::function<void(IAnimator*)>& frame) {
    if (animator_ == nullptr) return false;
    // Gaze also disables the eyes' expressions, so it has to come before the host's part, which
    // may drive the same ones.
    for (Eye* eye : eyes_) eye->Gaze();

    int enabled = 0;
    float sumY = 0.0f, sumZ = 0.0f;
    for (Eye* eye : eyes_) {
        if (!eye->IsEnabled()) continue;
        ++enabled;
        sumY += eye->angles().aboutY;
        sumZ += eye->angles().aboutZ;
    }
    // Without an enabled eye there is no mean, and the division would be by zero.
    if (enabled > 0) {
        const float meanY = sumY / static_cast<float>(enabled);
        const float meanZ = sumZ / static_cast<float>(enabled);
        for (Eye* eye : eyes_) {
            if (!eye->IsEnabled()) continue;
            EyeAngles& a = eye->angles();
            // With averaging_ 0.25, an angle of 0.4 and a mean of 0.2 give 0.3 + 0.05 = 0.35.
            a.aboutZ = a.aboutZ * (1.0f - averaging_) + meanZ * averaging_;
            a.aboutY = a.aboutY * (1.0f - averaging_) + meanY * averaging_;
        }
    }

    animator_->ResetFrame();
    if (frame) frame(animator_);
    // Comes after the host's part and before Drive, so that the clearing cannot touch what the
    // eyes apply.
    for (Eye* eye : eyes_)
        if (eye->joint() != nullptr) animator_->ClearJointChannels(eye->joint());
    for (Eye* eye : eyes_) eye->Drive();
    animator_->UpdateChannels();
    return true;
}

bool EyeTracker::Update(FrameFunction frame) {
    // The lambda makes a non-empty function even for a null frame, so the pointer is tested inside
    // it.
    return RunFrame([frame](IAnimator* animator) {
        if (frame != nullptr) frame(animator);
    });
}

}  // namespace Tavora
