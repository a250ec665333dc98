// Placeholders until the model image reader and writer land: every image is
// refused and nothing is written.
#include "animator/animator.h"

namespace Tavora {

bool Animator::LoadPacked(const unsigned char*, int, bool, float, int) { return false; }
bool Animator::LoadFixed(const unsigned char*, int, bool, float, int) { return false; }
int Animator::GetModelSize() { return 0; }
bool Animator::SaveModel(void*) { return false; }
void Animator::RecomputeSkinWeights() {}

}  // namespace Tavora
