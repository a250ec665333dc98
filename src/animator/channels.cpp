// Channel binding by name, value accumulation and resolution, custom
// channels and snapshots.
#include <algorithm>
#include <new>

#include "animator/animator.h"
#include "core/boundary.h"
#include "platform/platform.h"

namespace Tavora {

using Math3D::kEpsilon;

void Animator::RebuildChannelLayout() {
    muscleChannelCount_ = static_cast<int>(model_.muscles.size());
    channelCount_ = muscleChannelCount_ + 3 * static_cast<int>(model_.joints.size());
    for (size_t i = 0; i < model_.muscles.size(); ++i) model_.muscles[i].channel = static_cast<int>(i);
    for (size_t j = 0; j < model_.joints.size(); ++j)
        model_.joints[j].firstChannel = muscleChannelCount_ + 3 * static_cast<int>(j);
    const auto n = static_cast<size_t>(channelCount_);
    for (auto* array : {&sum1_, &weight1_, &sum2_, &weight2_, &mix_}) array->assign(n, 0.0f);
}

int Animator::BoundChannel(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= bindings_.size()) return -1;
    return bindings_[static_cast<size_t>(index)].channel;
}

void Animator::Bind(int index, int channel) {
    if (index < 0) return;
    if (static_cast<size_t>(index) >= bindings_.size()) bindings_.resize(static_cast<size_t>(index) + 10);
    ChannelBinding& entry = bindings_[static_cast<size_t>(index)];
    if (entry.channel < 0) {
        entry.channel = channel;
        entry.refCount = 1;
    } else {
        ++entry.refCount;
    }
}

void Animator::Unbind(int index) {
    if (BoundChannel(index) < 0) return;
    ChannelBinding& entry = bindings_[static_cast<size_t>(index)];
    if (--entry.refCount <= 0) {
        entry.refCount = 0;
        entry.channel = -1;
    }
}

int Animator::BindCount(int index) const {
    return BoundChannel(index) < 0 ? 0 : bindings_[static_cast<size_t>(index)].refCount;
}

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
    if (channel >= 0) RunBind([&] { Bind(ref->GetIndex(), channel); });
}

void Animator::BindJoint(JointRef* ref) {
    if (ref == nullptr) return;
    const int joint = FindJointIndex(ref->GetName());
    if (joint >= 0) RunBind([&] { Bind(ref->GetIndex(), muscleChannelCount_ + 3 * joint); });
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
    if (ref != nullptr) Unbind(ref->GetIndex());
}

void Animator::UnbindJoint(JointRef* ref) {
    if (ref != nullptr) Unbind(ref->GetIndex());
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

int Animator::GetMuscleBindCount(MuscleRef* ref) { return ref ? BindCount(ref->GetIndex()) : 0; }
int Animator::GetJointBindCount(JointRef* ref) { return ref ? BindCount(ref->GetIndex()) : 0; }

// A reference bound to a joint channel has no muscle, and one bound to a
// muscle channel no joint: both give null rather than a wrong component.
Muscle* Animator::GetBoundMuscle(MuscleRef* ref) {
    const int channel = ref ? BoundChannel(ref->GetIndex()) : -1;
    if (channel < 0 || channel >= muscleChannelCount_) return nullptr;
    return &model_.muscles[static_cast<size_t>(channel)];
}

Joint* Animator::GetBoundJoint(JointRef* ref) {
    const int channel = ref ? BoundChannel(ref->GetIndex()) : -1;
    if (channel < muscleChannelCount_) return nullptr;
    return GetJoint((channel - muscleChannelCount_) / 3);
}

void Animator::UnbindAll() {
    bindings_.clear();
    customChannels_.clear();
}

namespace {
// v > 0 adds v*v to the sum and v to the weight; v <= 0 subtracts both, so
// the weight gathers |v| and the sum v*|v|.
void Gather(float& sum, float& weight, float v) {
    if (v > 0.0f) {
        sum += v * v;
        weight += v;
    } else {
        sum -= v * v;
        weight -= v;
    }
}
}  // namespace

int Animator::ChannelOf(int index, int component) const {
    const int channel = BoundChannel(index);
    if (channel < 0) return -1;
    const int k = channel + component;
    return k < channelCount_ ? k : -1;
}

void Animator::AccumulatePlain(int index, float value, int component) {
    const int k = ChannelOf(index, component);
    if (k < 0) return;
    Gather(sum1_[static_cast<size_t>(k)], weight1_[static_cast<size_t>(k)], value);
}

void Animator::AccumulateOverride(int index, float value, int component) {
    const int k = ChannelOf(index, component);
    if (k < 0) return;
    const auto i = static_cast<size_t>(k);
    Gather(sum2_[i], weight2_[i], value);
    mix_[i] = std::max(mix_[i], currentMix_);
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
    float angle1 = 0.0f, angle2 = 0.0f;
    for (int k = 0; k < channelCount_; ++k) {
        const auto i = static_cast<size_t>(k);
        const float e = weight1_[i] < kEpsilon ? 0.0f : sum1_[i] / weight1_[i];
        const float g = weight2_[i] < kEpsilon ? 0.0f : sum2_[i] / weight2_[i];
        const float value = e * (1.0f - mix_[i]) + g * mix_[i];
        if (k < muscleChannelCount_) {
            model_.muscles[i].SetContraction(value);
            continue;
        }
        const int r = (k - muscleChannelCount_) % 3;
        if (r == 0)
            angle1 = value;
        else if (r == 1)
            angle2 = value;
        else
            model_.joints[static_cast<size_t>((k - muscleChannelCount_) / 3)].SetRotation(angle1, angle2, value);
    }
    return channelCount_;
}

void Animator::ResetFrame() {
    for (auto* array : {&sum1_, &weight1_, &sum2_, &weight2_, &mix_})
        std::fill(array->begin(), array->end(), 0.0f);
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
            std::vector<ChannelBinding> bindings;
            std::map<int, CustomChannel> customs;
            bool done = false;
            ~Walk() {
                a.bindingExpression_ = false;
                if (done) return;
                a.bindings_.swap(bindings);
                a.customChannels_.swap(customs);
            }
        } walk{*this, bindings_, customChannels_};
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
