// Feeds arbitrary bytes to LoadModelEx with the pruning options the input's
// last two bytes pick (a threshold from a small table, an influence limit),
// on the plain and on the blending animator. A model that loads computes a
// frame into a buffer of exactly its vertex count, with muscles pulled and
// joints turned, so that the address sanitizer sees any write past it; the
// two animators, loaded alike, must agree on the vertices.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "support/released.h"
#include "tavora/tavora.h"

namespace {

using AnimatorPtr = Tavora::Testing::Owned<Tavora::IAnimator>;

void Check(bool condition) {
    if (!condition) std::abort();
}

std::vector<float> Frame(Tavora::IAnimator& animator) {
    std::vector<float> out(3 * static_cast<std::size_t>(animator.GetVertexCount()));
    animator.SetStaticOutput(true);
    animator.ResetFrame();
    for (int i = 0; i < animator.GetMuscleCount(); ++i) animator.GetMuscle(i)->SetContraction(0.5f);
    for (int j = 0; j < animator.GetJointCount(); ++j) animator.GetJoint(j)->SetRotation(0.1f, 0.2f, 0.3f);
    animator.UpdateChannels();
    animator.UpdateJoints();
    animator.ComputeVertices(out.empty() ? nullptr : out.data(), 3);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > static_cast<std::size_t>(INT32_MAX)) return 0;
    static const float kThresholds[] = {0.0f, 1e-20f, 1e-6f, 0.01f, 0.1f, 0.5f, 1.0f, -1.0f};
    const float threshold = kThresholds[data[size - 1] % 8];
    const int maxInfluences = static_cast<int>(data[size - 2] % 10) - 1;  // -1 is no limit
    const int n = static_cast<int>(size);

    AnimatorPtr plain(Tavora::IAnimator::Create());
    AnimatorPtr blending(Tavora::IAnimator::CreateBlending());
    Check(plain && blending);
    const bool loaded = plain->LoadModelEx(data, n, threshold, maxInfluences);
    Check(blending->LoadModelEx(data, n, threshold, maxInfluences) == loaded);
    if (!loaded) return 0;
    Check(plain->GetVertexCount() == blending->GetVertexCount());
    const std::vector<float> a = Frame(*plain);
    blending->SetBlendWeight(1.0f);
    const std::vector<float> b = Frame(*blending);
    for (std::size_t i = 0; i < a.size(); ++i) Check((a[i] == b[i]) || (a[i] != a[i] && b[i] != b[i]));
    blending->SetBlendWeight(0.25f);
    Frame(*blending);
    return 0;
}
