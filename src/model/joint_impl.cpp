#include "model/joint_impl.h"

#include <cmath>

namespace Tavora {

using namespace Math3D;

namespace {
// One buffer per getter per thread: a result stays valid until the same
// getter runs again on this thread, and two threads never share one.
const float* Widen(const Matrix43& m, float (&buffer)[16]) {
    To4x4(m, buffer);
    return buffer;
}
}  // namespace

const float* JointImpl::GetLocalMatrix() {
    thread_local float buffer[16];
    return Widen(local_, buffer);
}
const float* JointImpl::GetFrameMatrix() {
    thread_local float buffer[16];
    return Widen(jointFrame_, buffer);
}
const float* JointImpl::GetCompositeMatrix() {
    thread_local float buffer[16];
    return Widen(composite_, buffer);
}
const float* JointImpl::GetPivotWorldMatrix() {
    thread_local float buffer[16];
    return Widen(pivotWorld_, buffer);
}
const float* JointImpl::GetWorldMatrix() {
    thread_local float buffer[16];
    return Widen(world_, buffer);
}

void JointImpl::SetLocalMatrix(const float* matrix, int format) {
    Matrix43 m;
    ReadHostMatrix(matrix, format, false, m);  // throws before anything changes
    local_ = m;
    RebuildComposite();
}

void JointImpl::SetRotation(float a1, float a2, float a3) {
    angle1_ = a1;
    angle2_ = a2;
    angle3_ = a3;
    const float c1 = std::cos(a1), s1 = std::sin(a1);
    const float c2 = std::cos(a2), s2 = std::sin(a2);
    const float c3 = std::cos(a3), s3 = std::sin(a3);
    float* m = local_.m;
    m[0] = c1 * c2;
    m[1] = s1 * c2;
    m[2] = -s2;
    m[3] = c1 * s2 * s3 - s1 * c3;
    m[4] = c1 * c3 + s1 * s2 * s3;
    m[5] = c2 * s3;
    m[6] = c1 * s2 * c3 + s1 * s3;
    m[7] = s1 * s2 * c3 - c1 * s3;
    m[8] = c2 * c3;
    m[9] = m[10] = m[11] = 0.0f;
    RebuildComposite();
}

void JointImpl::SetFrames(const Matrix43& jointFrame, const Matrix43& inverseFrame) {
    jointFrame_ = jointFrame;
    inverseFrame_ = inverseFrame;
    RebuildComposite();
}

// A negative tag applies the rotation inverted.
void JointImpl::RebuildComposite() {
    const Matrix43 rotation = tag_ < 0 ? RigidInverse(local_) : local_;
    composite_ = inverseFrame_ * rotation * jointFrame_;
}

// Parents first, without recursion: a parent chain as long as an image can
// make would overflow the stack. The climb to the first ancestor already
// current turns each parent link round to point at the child below, so the
// way back down finds its path and restores the links as it goes. The
// updated flag is set on the way up, so a chain that loops back (which the
// loader refuses) ends the climb instead of going round for ever.
void JointImpl::Update() {
    JointImpl* below = nullptr;
    JointImpl* joint = this;
    while (joint != nullptr && !joint->updated_) {
        joint->updated_ = true;
        JointImpl* above = joint->parent_;
        joint->parent_ = below;
        below = joint;
        joint = above;
    }
    JointImpl* parent = joint;  // current, or null above a root
    while (below != nullptr) {
        JointImpl* next = below->parent_;
        below->parent_ = parent;
        below->Place();
        parent = below;
        below = next;
    }
}

void JointImpl::Place() {
    if (parent_ != nullptr) {
        world_ = composite_ * parent_->world_;
        pivotWorld_ = jointFrame_ * parent_->world_;
    } else {
        world_ = composite_;
        pivotWorld_ = jointFrame_;
    }
}

}  // namespace Tavora
