// The per-frame output step.
#include "animator/animator.h"

namespace Tavora {

using namespace Math3D;

bool Animator::ComputeVertices(float* out, int stride) {
    UpdateJoints();
    for (MuscleImpl& muscle : model_.muscles) muscle.UpdatePull();
    if (out == nullptr) return true;
    // The skin vertex loop arrives with the vertex computation.
    if (staticOutput_) {
        for (const StaticVertex& v : model_.staticVertices) {
            float* p = out + static_cast<std::ptrdiff_t>(stride) * v.outputIndex;
            p[0] = v.position.x;
            p[1] = v.position.y;
            p[2] = v.position.z;
        }
    }
    return true;
}

}  // namespace Tavora
