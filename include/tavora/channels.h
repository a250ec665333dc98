// The two interfaces an animator hands to an expression: one to bind channel
// references by name, one to push values during a frame.
#ifndef TAVORA_CHANNELS_H
#define TAVORA_CHANNELS_H

#include "config.h"
#include "channel_ref.h"

namespace Tavora {

class Muscle;
class Joint;

// Binds channel references to an animator's channels by name. Binds are
// counted: every bind needs its own unbind.
class TAVORA_INTERFACE IChannelBinder {
public:
    virtual void BindMuscle(MuscleRef* ref) = 0;
    virtual void BindJoint(JointRef* ref) = 0;
    virtual void BindCustom(CustomRef* ref) = 0;
    virtual void UnbindMuscle(MuscleRef* ref) = 0;
    virtual void UnbindJoint(JointRef* ref) = 0;
    virtual void UnbindCustom(CustomRef* ref) = 0;
    virtual int GetCustomBindCount(CustomRef* ref) = 0;
    virtual int GetMuscleBindCount(MuscleRef* ref) = 0;
    virtual int GetJointBindCount(JointRef* ref) = 0;
    virtual Muscle* GetBoundMuscle(MuscleRef* ref) = 0;
    virtual Joint* GetBoundJoint(JointRef* ref) = 0;

protected:
    ~IChannelBinder() {}
};

// Receives the values expressions push, addressed by reference index.
// component is 0 for a muscle and 0, 1, 2 for a joint's angles 1, 2, 3.
class TAVORA_INTERFACE IChannelSink {
public:
    virtual void AddValue(int index, float value, int component) = 0;
    virtual void AddOverrideValue(int index, float value, int component) = 0;
    virtual void AddCustomValue(int index, float value) = 0;

protected:
    ~IChannelSink() {}
};

}  // namespace Tavora

#endif
