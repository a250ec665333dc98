/*
 * Collects the values of a frame per channel and resolves them to one number. A reference index
 * leads through its binding to a channel, where plain and override values gather in separate sums
 * and weights. Layout must run first, since it sizes the arrays that the Add calls and Resolve
 * index unchecked.
 */
#include "animator/channel_bank.h"

#include <algorithm>

namespace Tavora {

using Math3D::kEpsilon;

namespace {
// The weight grows by the size of v, so larger values count more: 0.8 and -0.4 give sum 0.48 and
// weight 1.2, a mean of 0.4.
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

void ChannelBank::Layout(Model& model) {
    muscleCount_ = static_cast<int>(model.muscles.size());
    count_ = muscleCount_ + 3 * static_cast<int>(model.joints.size());
    for (std::size_t i = 0; i < model.muscles.size(); ++i) model.muscles[i].channel = static_cast<int>(i);
    for (std::size_t j = 0; j < model.joints.size(); ++j)
        model.joints[j].firstChannel = muscleCount_ + 3 * static_cast<int>(j);
    const auto n = static_cast<std::size_t>(count_);
    for (auto* array : {&sum1_, &weight1_, &sum2_, &weight2_, &mix_}) array->assign(n, 0.0f);
}

int ChannelBank::BoundChannel(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= bindings_.size()) return -1;
    return bindings_[static_cast<std::size_t>(index)].channel;
}

void ChannelBank::Bind(int index, int channel) {
    if (index < 0) return;
    // Grows with spare entries, all unbound; if memory runs out here, no binding has changed yet.
    if (static_cast<std::size_t>(index) >= bindings_.size()) bindings_.resize(static_cast<std::size_t>(index) + 10);
    Binding& entry = bindings_[static_cast<std::size_t>(index)];
    if (entry.channel < 0) {
        entry.channel = channel;
        entry.refCount = 1;
    } else {
        // The first channel stays, even when a different one is passed.
        ++entry.refCount;
    }
}

void ChannelBank::Unbind(int index) {
    if (BoundChannel(index) < 0) return;
    Binding& entry = bindings_[static_cast<std::size_t>(index)];
    if (--entry.refCount <= 0) {
        entry.refCount = 0;
        entry.channel = -1;
    }
}

int ChannelBank::BindCount(int index) const {
    return BoundChannel(index) < 0 ? 0 : bindings_[static_cast<std::size_t>(index)].refCount;
}

int ChannelBank::ChannelOf(int index, int component) const {
    const int channel = BoundChannel(index);
    if (channel < 0) return -1;
    const int k = channel + component;
    // The upper limit keeps a component from running past the last channel.
    return k < count_ ? k : -1;
}

void ChannelBank::AddPlain(int channel, float v) {
    const auto i = static_cast<std::size_t>(channel);
    Gather(sum1_[i], weight1_[i], v);
}

void ChannelBank::AddOverride(int channel, float v, float mix) {
    const auto i = static_cast<std::size_t>(channel);
    Gather(sum2_[i], weight2_[i], v);
    // The largest mix of the frame wins, whatever the order of the calls.
    mix_[i] = std::max(mix_[i], mix);
}

float ChannelBank::Resolve(int channel) const {
    const auto i = static_cast<std::size_t>(channel);
    // Without weight the mean is 0, which avoids dividing by zero.
    const float e = weight1_[i] < kEpsilon ? 0.0f : sum1_[i] / weight1_[i];
    const float g = weight2_[i] < kEpsilon ? 0.0f : sum2_[i] / weight2_[i];
    // Means 0.4 and 1.0 at mix 0.25 give 0.3 + 0.25 = 0.55; at mix 1 the plain mean drops out.
    return e * (1.0f - mix_[i]) + g * mix_[i];
}

void ChannelBank::Reset() {
    for (auto* array : {&sum1_, &weight1_, &sum2_, &weight2_, &mix_}) std::fill(array->begin(), array->end(), 0.0f);
}

void ChannelBank::Clear(int channel) {
    if (channel < 0 || channel >= count_) return;
    const auto k = static_cast<std::size_t>(channel);
    sum1_[k] = weight1_[k] = sum2_[k] = weight2_[k] = mix_[k] = 0.0f;
}

}  // namespace Tavora
