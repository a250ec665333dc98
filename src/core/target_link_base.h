// The fields behind the TargetLink interface. Items of the item tree derive
// from this; it owns none of the targets it points at.
#pragma once

#include "tavora/expression.h"
#include "tavora/target_link.h"

namespace Tavora {

class TargetLinkBase : public TargetLink {
public:
    int GetKind() override { return kind_; }
    MuscleRef* GetMuscleRef() override { return muscleRef_; }
    JointRef* GetJointRef() override { return jointRef_; }
    CustomRef* GetCustomRef() override { return customRef_; }
    Expression* GetExpression() override { return expression_; }
    const char* SetName(const char* source) override;
    const char* GetName() override;
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool IsEnabled() override { return enabled_; }
    void Release() override { delete this; }

protected:
    MuscleRef* muscleRef_ = nullptr;
    JointRef* jointRef_ = nullptr;
    CustomRef* customRef_ = nullptr;
    Expression* expression_ = nullptr;
    int kind_ = TargetMuscle;
    bool enabled_ = true;
};

}  // namespace Tavora
