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
    if (muscles > static_cast<size_t>(kMaxDampingTableMuscles)) {
        frameDamping_.clear();
        return;
    }
    if (frameDamping_.size() != 2 * muscles * muscles) frameDamping_.resize(2 * muscles * muscles);
    const FrameInputs pulls{nullptr, framePulls_.data(), frameInversePulls_.data(), nullptr, 0, nullptr, nullptr, false};
    for (size_t a = 0; a < muscles; ++a)
        for (size_t b = 0; b < muscles; ++b) {
            const float d = DampingProduct(pulls, static_cast<int>(a), static_cast<int>(b));
            frameDamping_[2 * (a * muscles + b)] = d;
            frameDamping_[2 * (b * muscles + a) + 1] = d;
        }
}

bool Animator::ComputeVertices(float* out, int stride) {
    UpdateJoints();
    // Only the first frame after a load sizes the frame arrays.
    if (!Guard(false, [&] { return GatherFrameInputs(), true; })) return false;
    if (out == nullptr) return true;

    const FrameInputs in{frameWorlds_.data(),
                         framePulls_.data(),
                         frameInversePulls_.data(),
                         frameDamping_.empty() ? nullptr : frameDamping_.data(),
                         static_cast<int>(model_.muscles.size()),
                         model_.influences.data(),
                         model_.jointWeights.data(),
                         model_.playback};
    if (stride >= 3 || stride <= -3) {
        skin_.Prepare(model_);  // a no-op unless the skin changed without a rebuild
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

    ApplyNeckZones(out, stride);
    return true;
}

}  // namespace Tavora
