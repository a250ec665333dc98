// The animator's channels: their numbering for the loaded model, the
// bindings of channel references to them, and the plain and override
// accumulators that expressions add to during a frame.
#pragma once

#include <vector>

#include "model/model.h"

namespace Tavora {

class ChannelBank {
    struct Binding {
        int refCount = 0;
        int channel = -1;
    };

public:
    using Bindings = std::vector<Binding>;

    // Numbers the model's channels (muscle i on channel i, joint j on
    // M + 3j .. M + 3j + 2, stored in the components too) and sizes the
    // accumulators, all 0. Bindings are left as they are.
    void Layout(Model& model);
    int Count() const { return count_; }
    int MuscleCount() const { return muscleCount_; }

    // Reference index -> channel, counted: binding an index bound already
    // only counts again, and it is unbound when the count reaches 0.
    void Bind(int index, int channel);
    void Unbind(int index);
    void UnbindAll() { bindings_.clear(); }
    int BindCount(int index) const;
    // The channel an index is bound to, or -1.
    int BoundChannel(int index) const;
    // The channel a value for the index and component (0 .. 2 of a joint)
    // lands on, or -1.
    int ChannelOf(int index, int component) const;
    // A copy of the bindings, and an exchange with one, for a caller that
    // undoes a series of binds.
    Bindings SavedBindings() const { return bindings_; }
    void SwapBindings(Bindings& other) { bindings_.swap(other); }

    // v > 0 adds v*v to the sum and v to the weight; v <= 0 subtracts both.
    // An override also raises the channel's mix to `mix`.
    void AddPlain(int channel, float v);
    void AddOverride(int channel, float v, float mix);
    // The plain mean blended with the override mean by the channel's mix.
    float Resolve(int channel) const;
    void Reset();
    void Clear(int channel);

private:
    int muscleCount_ = 0;
    int count_ = 0;
    std::vector<float> sum1_, weight1_, sum2_, weight2_, mix_;
    std::vector<Binding> bindings_;
};

}  // namespace Tavora
