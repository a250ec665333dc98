/*
 * Outer calls of the animator: loading under the model lock, looking up muscles and joints,
 * clearing channels and cloning. Lookups turn a name into an index and the index into a pointer
 * into the model, with -1 or null for a miss. The clear calls go from pointer to index to channel
 * number. They reset accumulators only, so contractions and rotations change at the next
 * UpdateChannels.
 */
#include "animator/animator.h"

#include <memory>
#include <new>

#include "core/boundary.h"
#include "platform/platform.h"

namespace Tavora {

using namespace Math3D;

Animator::Animator() = default;
Animator::~Animator() = default;

// The destructor is not public, so callers end an animator here; being virtual, it destroys a
// derived animator whole.
void Animator::Release() { delete this; }

bool Animator::LoadModelEx(const void* image, int size, float threshold, int maxInfluences) {
    Platform::ScopedLock lock(Platform::LockId::Model);
    return Guard(false, [&] { return LoadForPlayback(image, size, threshold, maxInfluences); });
}

bool Animator::LoadModel(const void* image, int size) {
    Platform::ScopedLock lock(Platform::LockId::Model);
    return Guard(false, [&] { return LoadForPlayback(image, size, kEpsilon, -1); });
}

bool Animator::LoadModelExact(const void* image, int size) {
    Platform::ScopedLock lock(Platform::LockId::Model);
    return Guard(false, [&] { return LoadForEditing(image, size); });
}

// The qualifier is needed: unqualified, the name would find this member and not the free function.
int Animator::FindMuscleIndex(const char* name) const { return Tavora::FindMuscleIndex(model_, name); }
int Animator::FindJointIndex(const char* name) const { return Tavora::FindJointIndex(model_, name); }
int Animator::FindVertexSetIndex(const char* name) const { return Tavora::FindVertexSetIndex(model_, name); }

Muscle* Animator::FindMuscle(const char* name) { return GetMuscle(FindMuscleIndex(name)); }

Muscle* Animator::GetMuscle(int index) {
    if (index < 0 || index >= GetMuscleCount()) return nullptr;
    return &model_.muscles[static_cast<size_t>(index)];
}

int Animator::GetMuscleCount() { return static_cast<int>(model_.muscles.size()); }

Joint* Animator::FindJoint(const char* name) { return GetJoint(FindJointIndex(name)); }

Joint* Animator::GetJoint(int index) {
    if (index < 0 || index >= GetJointCount()) return nullptr;
    return &model_.joints[static_cast<size_t>(index)];
}

int Animator::GetJointCount() { return static_cast<int>(model_.joints.size()); }

// Compares addresses without reading through the pointer, so null or a joint of another model just
// gives -1.
int Animator::JointIndexOf(const Joint* joint) const {
    for (size_t i = 0; i < model_.joints.size(); ++i)
        if (static_cast<const Joint*>(&model_.joints[i]) == joint) return static_cast<int>(i);
    return -1;
}

int Animator::MuscleIndexOf(const Muscle* muscle) const {
    for (size_t i = 0; i < model_.muscles.size(); ++i)
        if (static_cast<const Muscle*>(&model_.muscles[i]) == muscle) return static_cast<int>(i);
    return -1;
}

Joint* Animator::FindJointByTag(int tag, Joint* after) {
    for (JointImpl& joint : model_.joints) {
        // Skips joints up to and including `after`, so passing the last result back walks all
        // matches; an `after` not in this model finds nothing.
        if (after != nullptr) {
            if (&joint == after) after = nullptr;
            continue;
        }
        // Only the low byte of the joint's tag counts: 0x103 matches 3.
        if (tag >= 0 && tag <= 255 && (joint.Tag() & 0xFF) == tag) return &joint;
    }
    return nullptr;
}

void Animator::UpdateJoints() {
    // A pass of its own, so that no joint still carries its mark from the last call when the first
    // Update runs.
    for (JointImpl& joint : model_.joints) joint.ClearUpdated();
    for (JointImpl& joint : model_.joints) joint.Update();
}

void Animator::SetHeadTransform(const float* matrix, int format) {
    if (matrix == nullptr) {
        headTransformOn_ = 0;
        return;
    }
    headTransformOn_ = 1;
    ReadHostMatrix(matrix, format, true, headTransform_);  // throws for a bad format
}

void Animator::ClearChannel(int channel) { channels_.Clear(channel); }

void Animator::ClearMuscleChannel(Muscle* muscle) {
    const int index = MuscleIndexOf(muscle);
    if (index >= 0) ClearChannel(model_.muscles[static_cast<size_t>(index)].channel);
}

void Animator::ClearJointAngle(Joint* joint, int angle) {
    const int index = JointIndexOf(joint);
    if (index >= 0) ClearJointAngleByIndex(index, angle);
}

void Animator::ClearJointChannels(Joint* joint) {
    const int index = JointIndexOf(joint);
    if (index >= 0) ClearJointChannelsByIndex(index);
}

void Animator::ClearJointAngleByIndex(int joint, int angle) {
    if (joint < 0 || joint >= GetJointCount() || angle < 1 || angle > 3) return;
    // Angles count from 1, components from 0: with 20 muscles, angle 3 of joint 2 is channel 20 +
    // 6 + 3 - 1 = 28.
    ClearChannel(channels_.MuscleCount() + 3 * joint + angle - 1);
}

void Animator::ClearJointChannelsByIndex(int joint) {
    if (joint < 0 || joint >= GetJointCount()) return;
    for (int angle = 1; angle <= 3; ++angle) ClearJointAngleByIndex(joint, angle);
}

// Copies by saving the model to a buffer and loading that into a new animator, so bindings and
// accumulated values stay behind. The caller owns the copy and ends it with Release.
IAnimator* Animator::Clone() {
    if (model_.playback) return nullptr;
    const int size = GetModelSize();
    if (size <= 0) return nullptr;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[static_cast<size_t>(size)]);
    if (!buffer || !SaveModel(buffer.get())) return nullptr;
    IAnimator* copy = IAnimator::Create();
    if (copy == nullptr) return nullptr;
    if (!copy->LoadModelExact(buffer.get(), size)) {
        copy->Release();
        return nullptr;
    }
    return copy;
}

}  // namespace Tavora
