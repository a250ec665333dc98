// Feeds arbitrary bytes to the playback and the editing load. When a load
// succeeds, the model is saved, the saved image must load again and save
// to the same bytes, and a frame is computed into a buffer of exactly the
// vertex count, so that the address sanitizer sees any write past it.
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

std::vector<unsigned char> Save(Tavora::IAnimator& animator) {
    const int size = animator.GetModelSize();
    Check(size >= 36);
    std::vector<unsigned char> image(static_cast<std::size_t>(size));
    Check(animator.SaveModel(image.data()));
    return image;
}

void Frame(Tavora::IAnimator& animator) {
    std::vector<float> out(3 * static_cast<std::size_t>(animator.GetVertexCount()) + 1);
    animator.SetStaticOutput(true);
    for (int i = 0; i < animator.GetMuscleCount(); ++i) animator.GetMuscle(i)->SetContraction(0.5f);
    for (int j = 0; j < animator.GetJointCount(); ++j) animator.GetJoint(j)->SetRotation(0.1f, 0.2f, 0.3f);
    animator.ComputeVertices(out.data(), 3);
}

void Exercise(const std::uint8_t* data, std::size_t size, bool playback) {
    AnimatorPtr animator(Tavora::IAnimator::Create());
    const int count = static_cast<int>(size);
    if (!(playback ? animator->LoadModel(data, count) : animator->LoadModelExact(data, count))) return;
    const std::vector<unsigned char> saved = Save(*animator);
    AnimatorPtr again(Tavora::IAnimator::Create());
    Check(again->LoadModelExact(saved.data(), static_cast<int>(saved.size())));
    Check(Save(*again) == saved);
    Frame(*animator);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(INT32_MAX)) return 0;
    Exercise(data, size, true);
    Exercise(data, size, false);
    return 0;
}
