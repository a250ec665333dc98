// The animator's channel interfaces over its channel bank: binding by name,
// values added and resolved into contractions and angles; custom channels
// and snapshots.
#include <algorithm>
#include <new>

#include "animator/animator.h"
#include "core/boundary.h"
#include "platform/platform.h"

namespace Tavora {

// Inside BindExpression a bind that runs out of memory throws on to it, so
// that the whole expression is unbound again; a host's own bind just fails.
template <class Op>
void Animator::RunBind(Op&& op) {
    if (bindingExpression_)
        op();
    else
        Guard(op);
}

void Animator::BindMuscle(MuscleRef* ref) {
    if (ref == nullptr) return;
    const int channel = FindMuscleIndex(ref->GetName());
    if (channel >= 0) RunBind([&] { channels_.Bind(ref->GetIndex(), channel); });
}

void Animator::BindJoint(JointRef* ref) {
    if (ref == nullptr) return;
    const int joint = FindJointIndex(ref->GetName());
    if (joint >= 0) RunBind([&] { channels_.Bind(ref->GetIndex(), channels_.MuscleCount() + 3 * joint); });
}

void Animator::BindCustom(CustomRef* ref) {
    if (ref == nullptr) return;
    RunBind([&] { BindCustomChannel(ref->GetIndex(), ref->GetName()); });
}

// What can run out of memory comes first, so a failure changes nothing.
void Animator::BindCustomChannel(int index, const char* name) {
    std::string text = name != nullptr ? name : "";
    CustomChannel& entry = customChannels_.try_emplace(index).first->second;
    ++entry.refCount;
    entry.name.swap(text);
}

void Animator::UnbindMuscle(MuscleRef* ref) {
    if (ref != nullptr) channels_.Unbind(ref->GetIndex());
}

void Animator::UnbindJoint(JointRef* ref) {
    if (ref != nullptr) channels_.Unbind(ref->GetIndex());
}

void Animator::UnbindCustom(CustomRef* ref) {
    if (ref == nullptr) return;
    auto it = customChannels_.find(ref->GetIndex());
    if (it == customChannels_.end()) return;
    if (--it->second.refCount <= 0) customChannels_.erase(it);
}

int Animator::GetCustomBindCount(CustomRef* ref) {
    if (ref == nullptr) return 0;
    auto it = customChannels_.find(ref->GetIndex());
    return it == customChannels_.end() ? 0 : it->second.refCount;
}

int Animator::GetMuscleBindCount(MuscleRef* ref) { return ref ? channels_.BindCount(ref->GetIndex()) : 0; }
int Animator::GetJointBindCount(JointRef* ref) { return ref ? channels_.BindCount(ref->GetIndex()) : 0; }

// A reference bound to a joint channel has no muscle, and one bound to a
// muscle channel no joint: both give null rather than a wrong component.
Muscle* Animator::GetBoundMuscle(MuscleRef* ref) {
    const int channel = ref ? channels_.BoundChannel(ref->GetIndex()) : -1;
    if (channel < 0 || channel >= channels_.MuscleCount()) return nullptr;
    return &model_.muscles[static_cast<size_t>(channel)];
}

Joint* Animator::GetBoundJoint(JointRef* ref) {
    const int channel = ref ? channels_.BoundChannel(ref->GetIndex()) : -1;
    if (channel < channels_.MuscleCount()) return nullptr;
    return GetJoint((channel - channels_.MuscleCount()) / 3);
}

void Animator::UnbindAll() {
    channels_.UnbindAll();
    customChannels_.clear();
}

void Animator::AccumulatePlain(int index, float value, int component) {
    const int k = channels_.ChannelOf(index, component);
    if (k >= 0) channels_.AddPlain(k, value);
}

void Animator::AccumulateOverride(int index, float value, int component) {
    const int k = channels_.ChannelOf(index, component);
    if (k >= 0) channels_.AddOverride(k, value, currentMix_);
}

void Animator::AddValue(int index, float value, int component) { AccumulatePlain(index, value, component); }

void Animator::AddOverrideValue(int index, float value, int component) {
    AccumulateOverride(index, value, component);
}

void Animator::AddCustomValue(int index, float value) {
    if (!customCollection_) return;
    auto it = customChannels_.find(index);
    if (it == customChannels_.end()) return;
    // A value that cannot be stored is dropped, like an unbound one.
    Guard([&] { it->second.values.push_back(value); });
}

int Animator::UpdateChannels() {
    const int muscles = channels_.MuscleCount();
    for (int k = 0; k < muscles; ++k) model_.muscles[static_cast<size_t>(k)].SetContraction(channels_.Resolve(k));
    for (int k = muscles; k + 2 < channels_.Count(); k += 3) {
        const float angle1 = channels_.Resolve(k), angle2 = channels_.Resolve(k + 1);
        model_.joints[static_cast<size_t>((k - muscles) / 3)].SetRotation(angle1, angle2, channels_.Resolve(k + 2));
    }
    return channels_.Count();
}

void Animator::ResetFrame() {
    channels_.Reset();
    if (!customCollection_) return;
    for (auto& entry : customChannels_) entry.second.values.clear();
    snapshots_.clear();
    nextSnapshotHandle_ = 0;
}

int Animator::ApplyExpression(Expression* expression, float t) {
    if (expression == nullptr) return 0;
    t = std::clamp(t, -1.0f, 1.0f);
    return Guard(0, [&] { return expression->ApplyTo(this, t); });
}

int Animator::ApplyExpressionOverride(Expression* expression, float t) {
    currentMix_ = (t + 1.0f) * 0.5f;
    if (expression == nullptr) return 0;
    t = std::clamp(t, -1.0f, 1.0f);
    return Guard(0, [&] { return expression->ApplyOverrideTo(this, t); });
}

// All or nothing: the bindings as they were come back when a bind of the
// walk runs out of memory.
int Animator::BindExpression(Expression* expression) {
    if (expression == nullptr) return 0;
    return Guard(0, [&] {
        struct Walk {
            Animator& a;
            ChannelBank::Bindings bindings;
            std::map<int, CustomChannel> customs;
            bool done = false;
            ~Walk() {
                a.bindingExpression_ = false;
                if (done) return;
                a.channels_.SwapBindings(bindings);
                a.customChannels_.swap(customs);
            }
        } walk{*this, channels_.SavedBindings(), customChannels_};
        bindingExpression_ = true;
        const int bound = expression->BindTo(this);
        walk.done = true;
        return bound;
    });
}

int Animator::UnbindExpression(Expression* expression) {
    return expression ? Guard(0, [&] { return expression->UnbindFrom(this); }) : 0;
}

bool Animator::GetCustomValues(const char* name, std::vector<float>& out) const {
    if (!customCollection_) return false;
    out.clear();
    if (name == nullptr) return false;
    for (const auto& entry : customChannels_)
        if (Platform::EqualNoCase(entry.second.name.c_str(), name))
            out.insert(out.end(), entry.second.values.begin(), entry.second.values.end());
    return !out.empty();
}

int Animator::SnapshotCustomValues(const char* name) {
    return Guard(-1, [&] {
        std::vector<float> values;
        if (!GetCustomValues(name, values)) return -1;
        const int handle = nextSnapshotHandle_;
        snapshots_[handle] = std::move(values);
        ++nextSnapshotHandle_;
        return handle;
    });
}

// An unknown handle has no values (and files no empty snapshot).
int Animator::GetSnapshotSize(int handle) {
    const auto it = snapshots_.find(handle);
    return it != snapshots_.end() ? static_cast<int>(it->second.size()) : 0;
}

float Animator::GetSnapshotValue(int handle, int index) {
    auto it = snapshots_.find(handle);
    if (it == snapshots_.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) return -10.0f;
    return it->second[static_cast<size_t>(index)];
}

void Animator::ClearSnapshots() { snapshots_.clear(); }

}  // namespace Tavora
