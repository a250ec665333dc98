// The per-frame output step: pose the joints, turn contractions into pulls,
// write every vertex, then the static vertices, the head transform and the
// neck zones. Allocates nothing once the model is loaded.
#include "animator/animator.h"
#include "animator/skinning.h"
#include "core/boundary.h"

namespace Tavora {

using namespace Math3D;

namespace {
float* At(float* out, int stride, int index) {
    return out + static_cast<std::ptrdiff_t>(stride) * index;
}

void Store(float* p, Vec3 v) {
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}
}  // namespace

void Animator::GatherFrameInputs() {
    const size_t muscles = model_.muscles.size();
    const size_t joints = model_.joints.size();
    // Sized once per model; only a new load changes these sizes.
    // Both arrays are checked: a resize that ran out of memory may have
    // left the second one short.
    if (framePulls_.size() != muscles || frameInversePulls_.size() != muscles) {
        framePulls_.resize(muscles);
        frameInversePulls_.resize(muscles);
    }
    if (frameWorlds_.size() != joints) frameWorlds_.resize(joints);
    for (size_t j = 0; j < joints; ++j) frameWorlds_[j] = model_.joints[j].World();
    for (size_t m = 0; m < muscles; ++m) {
        MuscleImpl& muscle = model_.muscles[m];
        muscle.UpdatePull();
        framePulls_[m] = muscle.Pull();
        frameInversePulls_[m] = muscle.InversePull();
    }
}

bool Animator::ComputeVertices(float* out, int stride) {
    UpdateJoints();
    // Only the first frame after a load sizes the frame arrays, and only a
    // frame after a failed layout rebuilds the skin's.
    const bool laidOut = Guard(false, [&] {
        GatherFrameInputs();
        if (out != nullptr && (stride >= 3 || stride <= -3)) skin_.Prepare(model_);
        return true;
    });
    if (!laidOut) return false;
    if (out == nullptr) return true;

    const FrameInputs in{.worlds = frameWorlds_.data(),
                         .pulls = framePulls_.data(),
                         .inversePulls = frameInversePulls_.data(),
                         .muscleCount = static_cast<int>(model_.muscles.size()),
                         .influences = model_.influences.data(),
                         .jointWeights = model_.jointWeights.data(),
                         .playback = model_.playback};
    if (stride >= 3 || stride <= -3) {
        skin_.Write(in, out, stride);
    } else {
        // The floats of neighbouring outputs overlap, so the order of the
        // writes decides what stays: model order, vertex by vertex.
        for (const SkinVertex& v : model_.skinVertices) Store(At(out, stride, v.outputIndex), SkinPosition(v, in));
    }

    if (staticOutput_)
        for (const StaticVertex& v : model_.staticVertices) Store(At(out, stride, v.outputIndex), v.position);

    if (headTransformOn_) {
        auto transform = [&](int index) {
            float* p = At(out, stride, index);
            Store(p, TransformPoint({p[0], p[1], p[2]}, headTransform_));
        };
        for (const SkinVertex& v : model_.skinVertices) transform(v.outputIndex);
        if (staticOutput_)
            for (const StaticVertex& v : model_.staticVertices) transform(v.outputIndex);
    }

    if (!neck_.Empty()) {
        NeckLine reference;
        const bool found = ReferenceLine(reference);
        neck_.Apply(out, stride, found ? &reference : nullptr);
    }
    return true;
}

bool Animator::ReferenceLine(NeckLine& line) {
    constexpr int kNeckJointTag = 4, kHeadJointTag = 3;
    Joint* neck = FindJointByTag(kNeckJointTag, nullptr);
    Joint* head = FindJointByTag(kHeadJointTag, nullptr);
    if (neck == nullptr || head == nullptr) return false;
    Vec3 lower = Row(static_cast<JointImpl*>(neck)->PivotWorld(), 3);
    Vec3 upper = Row(static_cast<JointImpl*>(head)->PivotWorld(), 3);
    // The neck lines are read from the output, which carries the head
    // transform; the reference line must live in the same space.
    if (headTransformOn_) {
        lower = TransformPoint(lower, headTransform_);
        upper = TransformPoint(upper, headTransform_);
    }
    line.lower = lower;
    line.span = upper - lower;
    return true;
}

bool Animator::HasNeckZones() { return !neck_.Empty(); }

}  // namespace Tavora
