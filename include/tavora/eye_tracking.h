// The gaze controller: turns eye joints toward a point through their
// expressions, weighted directly or by a sequence's "EYE_TRACKING" curves.
#ifndef TAVORA_EYE_TRACKING_H
#define TAVORA_EYE_TRACKING_H

#include <stdint.h>

#include "config.h"
#include "animator.h"
#include "expression.h"
#include "joint.h"
#include "math3d.h"

namespace Tavora {

class ISequencer;

// One eye: a joint and the two expressions that drive its angle 1 (about Z)
// and angle 2 (about Y). Owned by the tracker. The eye keeps pointers to the
// joint (the animator's) and the expressions (the tree's): both must outlive
// it.
class TAVORA_INTERFACE IEye {
public:
    // False without an animator or with a null joint.
    virtual bool Init(Expression* angle1, Expression* angle2, Joint* joint) = 0;
    // Init with the first joint whose tag matches; false when there is none.
    virtual bool InitByTag(Expression* angle1, Expression* angle2, int tag) = 0;
    // Recomputes the factors that turn angles into expression parameters.
    virtual int ResolveFactors() = 0;
    // The point to look at, in the space of the joints' world matrices (the
    // model's units and axes).
    virtual void SetTarget(const Math3D::Vec3* point) = 0;
    // 0 keeps the eye's rotation, 1 turns it fully toward the target. A new
    // eye has weight 0: with Update, set a weight or it never turns.
    virtual void SetWeight(float weight) = 0;
    virtual bool IsEnabled() = 0;
    // A disabled eye is still driven but takes no part in averaging.
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool RefreshFactors() = 0;

protected:
    ~IEye() {}
};

class TAVORA_INTERFACE IEyeTracking {
public:
    // A tracker without animator or eyes; null when memory runs out.
    static TAVORA_API IEyeTracking* Create();

    // The host's part of a frame, called between ResetFrame and the eyes.
    typedef void (*FrameFunction)(IAnimator* animator);

    // False for null (the old animator stays).
    virtual bool SetAnimator(IAnimator* animator) = 0;
    // Null when no animator is set.
    virtual IEye* AddEye(Expression* angle1, Expression* angle2, Joint* joint) = 0;
    virtual IEye* AddEyeByTag(Expression* angle1, Expression* angle2, int tag) = 0;
    virtual int GetEyeCount() = 0;
    virtual IEye* GetEye(int index) = 0;
    virtual bool RemoveEyeAt(int index) = 0;
    virtual bool RemoveEye(IEye* eye) = 0;
    virtual void ClearEyes() = 0;
    virtual void SetTarget(const Math3D::Vec3* point) = 0;
    virtual void SetWeight(float weight) = 0;
    // 0 leaves the enabled eyes independent, 1 makes them look the same way.
    // The default is 0.
    virtual void SetAveraging(float averaging) = 0;
    virtual void RefreshFactors() = 0;
    // One whole frame: aims the eyes, ResetFrame, frame(animator), drives
    // the eye expressions, UpdateChannels. False without an animator.
    virtual bool Update(FrameFunction frame) = 0;
    // Update with the sequence applied at time t, and the eyes' weight from
    // the sequence's "EYE_TRACKING" curves. False for a null sequencer.
    virtual bool UpdateWithSequencer(ISequencer* sequencer, uint32_t t) = 0;
    // Destroys the eyes and the tracker; the animator and the expressions it
    // used stay.
    virtual void Release() = 0;

protected:
    ~IEyeTracking() {}
};

}  // namespace Tavora

#endif
