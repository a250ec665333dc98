// The animator: owns one head model and turns applied expressions into
// deformed vertex positions in a buffer of the host's.
#ifndef TAVORA_ANIMATOR_H
#define TAVORA_ANIMATOR_H

#include "config.h"
#include "expression.h"
#include "joint.h"
#include "muscle.h"

namespace Tavora {

// A frame runs ResetFrame, any number of ApplyExpression calls,
// UpdateChannels and ComputeVertices. An expression moves only the targets
// bound to this animator (BindExpression): apply an unbound one and nothing
// happens. Nothing here throws except SetHeadTransform with an unknown
// matrix format.
class TAVORA_INTERFACE IAnimator {
public:
    // A plain animator with no model; null when memory runs out.
    static TAVORA_API IAnimator* Create();
    // The same, with a blend weight (1.0) that scales every pushed value.
    static TAVORA_API IAnimator* CreateBlending();

    // Loads a model image for playback, pruning influences whose strength is
    // below threshold and keeping at most maxInfluences per vertex (-1: all).
    virtual bool LoadModelEx(const void* image, int size, float threshold, int maxInfluences) = 0;
    // LoadModelEx with the smallest threshold and no limit.
    virtual bool LoadModel(const void* image, int size) = 0;
    // Bytes that SaveModel writes.
    virtual int GetModelSize() = 0;
    // Writes the model as a packed image into a buffer of GetModelSize bytes.
    virtual bool SaveModel(void* buffer) = 0;
    // Ignores letter case; null when there is no such muscle.
    virtual Muscle* FindMuscle(const char* name) = 0;
    // Null for an index outside 0 .. GetMuscleCount() - 1.
    virtual Muscle* GetMuscle(int index) = 0;
    virtual int GetMuscleCount() = 0;
    // Ignores letter case; null when there is no such joint.
    virtual Joint* FindJoint(const char* name) = 0;
    // Null for an index outside 0 .. GetJointCount() - 1.
    virtual Joint* GetJoint(int index) = 0;
    // The next joint after `after` (from the first when null) whose tag has
    // its low 8 bits equal to tag.
    virtual Joint* FindJointByTag(int tag, Joint* after) = 0;
    virtual int GetJointCount() = 0;
    // Whether ComputeVertices writes the static vertices (those no muscle or
    // joint moves) too. Off by default: the host then fills them once itself,
    // or they are never written.
    virtual bool GetStaticOutput() = 0;
    virtual void SetStaticOutput(bool on) = 0;
    // Writes vertex v at out[stride * v + 0, 1, 2] (stride counts floats, at
    // least 3), in the model's units; true, or false when the first frame
    // after a load finds no memory for its work arrays.
    virtual bool ComputeVertices(float* out, int stride) = 0;
    virtual int GetVertexCount() = 0;
    // Clears the values gathered for the frame.
    virtual void ResetFrame() = 0;
    // Adds the expression at parameter t (clamped to [-1, 1]) to the frame;
    // values that meet on one channel are averaged by their weights. Returns
    // the expression's link count, or 0 for null or a disabled expression.
    virtual int ApplyExpression(Expression* expression, float t) = 0;
    // The same into the override layer, which replaces the plain values by
    // the share (t + 1) / 2.
    virtual int ApplyExpressionOverride(Expression* expression, float t) = 0;
    // Sets the muscles' contractions and the joints' angles from the frame's
    // values; returns the number of channels.
    virtual int UpdateChannels() = 0;
    // Binds every muscle, joint and custom target the expression reaches,
    // through nested expressions too; a target reached twice is bound twice.
    // Returns the expression's own link count, or 0 for null.
    virtual int BindExpression(Expression* expression) = 0;
    // Undoes one BindExpression; the same count.
    virtual int UnbindExpression(Expression* expression) = 0;
    // Forgets every binding. The animator holds no pointer into a tree, so
    // releasing a tree while bound is safe; unbind to reuse the animator.
    virtual void UnbindAll() = 0;
    virtual bool GetCustomCollection() = 0;
    virtual void SetCustomCollection(bool on) = 0;
    // Copies the values gathered for a custom channel name; returns the
    // snapshot's handle, or -1.
    virtual int SnapshotCustomValues(const char* name) = 0;
    virtual int GetSnapshotSize(int handle) = 0;
    // -10.0 on failure, including an index outside the snapshot.
    virtual float GetSnapshotValue(int handle, int index) = 0;
    virtual void ClearSnapshots() = 0;
    virtual void UpdateJoints() = 0;
    virtual bool HasNeckZones() = 0;
    virtual float GetBlendWeight() = 0;
    virtual void SetBlendWeight(float weight) = 0;
    // Bits 4 to 15 of the image's flags word.
    virtual int GetModelFlags() = 0;
    // Destroys the animator and its muscles and joints. Release eye trackers
    // that use it first.
    virtual void Release() = 0;
    virtual bool Reserved1(int unused) = 0;
    virtual int Reserved2() = 0;
    virtual void Reserved3(int unused) = 0;
    virtual void Reserved4() = 0;
    // Loads a model image for editing: every influence is kept.
    virtual bool LoadModelExact(const void* image, int size) = 0;
    // A plain animator with a copy of an editing model; null otherwise.
    virtual IAnimator* Clone() = 0;
    virtual void RecomputeSkinWeights() = 0;
    virtual void ClearMuscleChannel(Muscle* muscle) = 0;
    virtual void ClearChannel(int channel) = 0;
    // angle is 1, 2 or 3.
    virtual void ClearJointAngle(Joint* joint, int angle) = 0;
    virtual void ClearJointChannels(Joint* joint) = 0;
    virtual void ClearJointAngleByIndex(int joint, int angle) = 0;
    virtual void ClearJointChannelsByIndex(int joint) = 0;
    // Null switches the head transform off. Throws
    // Math3D::InvalidParamException for a format other than 0, 1, 2.
    virtual void SetHeadTransform(const float* matrix, int format) = 0;

protected:
    ~IAnimator() {}
};

}  // namespace Tavora

#endif
