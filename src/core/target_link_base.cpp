/*
 * Forwards a link's name to the one target that kind_ selects, so the link stores no name of its
 * own.
 */
#include "core/target_link_base.h"

namespace Tavora {

// A link's name is its target's name; a kind outside 0..5 has none.
const char* TargetLinkBase::SetName(const char* source) {
    switch (kind_) {
        case TargetMuscle: return muscleRef_ ? muscleRef_->LoadName(source) : nullptr;
        // The three angles share one joint reference, so a name loaded through one shows in every
        // link holding that reference.
        case TargetJointAngle1:
        case TargetJointAngle2:
        case TargetJointAngle3: return jointRef_ ? jointRef_->LoadName(source) : nullptr;
        case TargetCustom: return customRef_ ? customRef_->LoadName(source) : nullptr;
        case TargetExpression: return expression_ ? expression_->LoadName(source) : nullptr;
        default: return nullptr;
    }
}

// Null also when the pointer for the current kind is unset, even if another target pointer is
// filled.
const char* TargetLinkBase::GetName() {
    switch (kind_) {
        case TargetMuscle: return muscleRef_ ? muscleRef_->GetName() : nullptr;
        case TargetJointAngle1:
        case TargetJointAngle2:
        case TargetJointAngle3: return jointRef_ ? jointRef_->GetName() : nullptr;
        case TargetCustom: return customRef_ ? customRef_->GetName() : nullptr;
        case TargetExpression: return expression_ ? expression_->GetName() : nullptr;
        default: return nullptr;
    }
}

}  // namespace Tavora
