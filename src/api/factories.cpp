// The five exported factories.
#include <new>

#include "animator/animator.h"
#include "animator/blending_animator.h"
#include "eyes/eye_tracker.h"
#include "tavora/eye_tracking.h"
#include "sequencer/sequencer_impl.h"
#include "tree/mm_tree.h"

namespace Tavora {

// Nothrow new gives a null pointer and skips the constructor when the allocation fails, so a
// caller has to test the result before its first use.
IAnimator* IAnimator::Create() { return new (std::nothrow) Animator(); }

IAnimator* IAnimator::CreateBlending() { return new (std::nothrow) BlendingAnimator(); }

IMMTree* IMMTree::Create() { return MMTree::Make(); }

ISequencer* ISequencer::Create() { return Sequencer::Create(); }

IEyeTracking* IEyeTracking::Create() { return new (std::nothrow) EyeTracker(); }

}  // namespace Tavora
