// A target link of the tests' own, standing in for the tree's items; it
// owns its channel reference.
#pragma once

#include <memory>

#include "core/channel_refs.h"
#include "core/target_link_base.h"
#include "support/released.h"

namespace Tavora::Testing {

// Each factory sets one pointer and the kind_ that goes with it, so the two must change together.
// The destructor tests all three channel pointers, which works because the ones a factory leaves
// alone are null.
class TestLink : public TargetLinkBase {
public:
    static std::unique_ptr<TestLink> Muscle(const char* name) {
        auto link = std::make_unique<TestLink>();
        link->kind_ = TargetMuscle;
        link->muscleRef_ = MuscleRefImpl::Create(name);
        return link;
    }
    // angle is TargetJointAngle1, 2 or 3.
    static std::unique_ptr<TestLink> Joint(const char* name, int angle) {
        auto link = std::make_unique<TestLink>();
        // The angle becomes the kind unchecked, so the caller has to pass one of the three joint
        // constants.
        link->kind_ = angle;
        link->jointRef_ = JointRefImpl::Create(name);
        return link;
    }
    static std::unique_ptr<TestLink> Custom(const char* name) {
        auto link = std::make_unique<TestLink>();
        link->kind_ = TargetCustom;
        link->customRef_ = CustomRefImpl::Create(name);
        return link;
    }
    static std::unique_ptr<TestLink> Nested(Expression* e) {
        auto link = std::make_unique<TestLink>();
        link->kind_ = TargetExpression;
        // The destructor below destroys channel references only and does nothing to e.
        link->expression_ = e;
        return link;
    }
    ~TestLink() override {
        if (muscleRef_) muscleRef_->Destroy();
        if (jointRef_) jointRef_->Destroy();
        if (customRef_) customRef_->Destroy();
    }
};

using ExpressionPtr = Owned<Expression>;

}  // namespace Tavora::Testing
