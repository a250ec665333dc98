// The view an expression has of one of its targets.
#ifndef TAVORA_TARGET_LINK_H
#define TAVORA_TARGET_LINK_H

#include "config.h"
#include "channel_ref.h"

namespace Tavora {

class Expression;

// Which target a link drives.
enum TargetKind {
    TargetMuscle = 0,       // the muscle's contraction
    TargetJointAngle1 = 1,  // a joint's angle 1
    TargetJointAngle2 = 2,  // angle 2
    TargetJointAngle3 = 3,  // angle 3
    TargetExpression = 4,   // the parameter of a nested expression
    TargetCustom = 5        // a custom channel
};

// A tagged link to a muscle, joint, custom-channel reference or expression.
// The getters read the stored pointer without checking the kind: callers
// check GetKind first. Items of the item tree are target links.
class TAVORA_INTERFACE TargetLink {
public:
    virtual int GetKind() = 0;
    virtual MuscleRef* GetMuscleRef() = 0;
    virtual JointRef* GetJointRef() = 0;
    virtual CustomRef* GetCustomRef() = 0;
    virtual Expression* GetExpression() = 0;
    // Renames the target; returns the position after the source's terminator.
    virtual const char* SetName(const char* source) = 0;
    // The target's name; null for a kind outside 0..5.
    virtual const char* GetName() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() = 0;
    // Ends the link; items of the tree count references here instead.
    virtual void Release() = 0;
    virtual ~TargetLink() {}
};

}  // namespace Tavora

#endif
