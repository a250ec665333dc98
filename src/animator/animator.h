// The animator behind IAnimator: owns one head model, numbers its channels,
// gathers what expressions push and writes deformed vertices.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "animator/channel_bank.h"
#include "animator/neck_zones.h"
#include "animator/skin_kernel.h"
#include "math/math3d_ops.h"
#include "model/model.h"
#include "model/model_image.h"
#include "tavora/animator.h"
#include "tavora/channels.h"

namespace Tavora {

class Animator : public IAnimator, public IChannelBinder, public IChannelSink {
public:
    Animator();
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    // IAnimator, in interface order.
    bool LoadModelEx(const void* image, int size, float threshold, int maxInfluences) override;
    bool LoadModel(const void* image, int size) override;
    int GetModelSize() override;
    bool SaveModel(void* buffer) override;
    Muscle* FindMuscle(const char* name) override;
    Muscle* GetMuscle(int index) override;
    int GetMuscleCount() override;
    Joint* FindJoint(const char* name) override;
    Joint* GetJoint(int index) override;
    Joint* FindJointByTag(int tag, Joint* after) override;
    int GetJointCount() override;
    bool GetStaticOutput() override { return staticOutput_; }
    void SetStaticOutput(bool on) override { staticOutput_ = on; }
    bool ComputeVertices(float* out, int stride) override;
    int GetVertexCount() override { return model_.vertexCount; }
    void ResetFrame() override;
    int ApplyExpression(Expression* expression, float t) override;
    int ApplyExpressionOverride(Expression* expression, float t) override;
    int UpdateChannels() override;
    int BindExpression(Expression* expression) override;
    int UnbindExpression(Expression* expression) override;
    void UnbindAll() override;
    bool GetCustomCollection() override { return customCollection_; }
    void SetCustomCollection(bool on) override { customCollection_ = on; }
    int SnapshotCustomValues(const char* name) override;
    int GetSnapshotSize(int handle) override;
    float GetSnapshotValue(int handle, int index) override;
    void ClearSnapshots() override;
    void UpdateJoints() override;
    bool HasNeckZones() override;
    float GetBlendWeight() override { return 0.0f; }
    void SetBlendWeight(float) override {}
    int GetModelFlags() override { return static_cast<int>(model_.flags & 0xFFF0u); }
    void Release() override;
    bool Reserved1(int) override { return false; }
    int Reserved2() override { return 0; }
    void Reserved3(int) override {}
    void Reserved4() override {}
    bool LoadModelExact(const void* image, int size) override;
    IAnimator* Clone() override;
    void RecomputeSkinWeights() override;
    void ClearMuscleChannel(Muscle* muscle) override;
    void ClearChannel(int channel) override;
    void ClearJointAngle(Joint* joint, int angle) override;
    void ClearJointChannels(Joint* joint) override;
    void ClearJointAngleByIndex(int joint, int angle) override;
    void ClearJointChannelsByIndex(int joint) override;
    void SetHeadTransform(const float* matrix, int format) override;

    // IChannelBinder.
    void BindMuscle(MuscleRef* ref) override;
    void BindJoint(JointRef* ref) override;
    void BindCustom(CustomRef* ref) override;
    void UnbindMuscle(MuscleRef* ref) override;
    void UnbindJoint(JointRef* ref) override;
    void UnbindCustom(CustomRef* ref) override;
    int GetCustomBindCount(CustomRef* ref) override;
    int GetMuscleBindCount(MuscleRef* ref) override;
    int GetJointBindCount(JointRef* ref) override;
    Muscle* GetBoundMuscle(MuscleRef* ref) override;
    Joint* GetBoundJoint(JointRef* ref) override;

    // IChannelSink.
    void AddValue(int index, float value, int component) override;
    void AddOverrideValue(int index, float value, int component) override;
    void AddCustomValue(int index, float value) override;

    // Internal operations.
    bool LoadForPlayback(const void* image, int size, float threshold, int maxInfluences);
    bool LoadForEditing(const void* image, int size);
    int FindMuscleIndex(const char* name) const;
    int FindJointIndex(const char* name) const;
    int FindVertexSetIndex(const char* name) const;
    bool GetCustomValues(const char* name, std::vector<float>& out) const;

    const Model& model() const { return model_; }
    Model& model() { return model_; }
    int ChannelCount() const { return channels_.Count(); }
    float CurrentMix() const { return currentMix_; }
    const SkinKernel& Skin() const { return skin_; }
    const NeckZones& Neck() const { return neck_; }
    // Lanes of the vertex and neck kernels from the next frame on (4, 8, or
    // 0 for the widest the processor runs); for tests that hold the widths
    // against each other.
    void UseSkinLanes(int lanes) {
        skin_.UseLanes(lanes);
        skin_.Invalidate();
        neck_.UseLanes(lanes);
    }

protected:
    virtual ~Animator();

    // Plain and override contributions after any scaling.
    void AccumulatePlain(int index, float value, int component);
    void AccumulateOverride(int index, float value, int component);

private:
    struct CustomChannel {
        int refCount = 0;
        std::string name;
        std::vector<float> values;
    };

    // Reads the image with the model reader and finishes the model (channel
    // layout, skin layout, neck zones); false, with the model left empty,
    // for an image the reader refuses or when memory runs out.
    bool Load(const void* image, int size, const ReadOptions& options);
    // Drops the previous model and bindings, as every load does first.
    void DiscardModel();
    // Binds the neck zones against the load-time pose.
    void BuildNeckZones();
    // The line from the neck joint (tag 4) to the head joint (tag 3), in the
    // space of the output vertices; false when either joint is missing.
    bool ReferenceLine(NeckLine& line);
    // Copies joint worlds and muscle pulls into the frame arrays.
    void GatherFrameInputs();
    // BindCustom for reference index; throws std::bad_alloc.
    void BindCustomChannel(int index, const char* name);
    // Runs one bind of the binder interface: guarded, or throwing on to
    // BindExpression while it walks an expression.
    template <class Op>
    void RunBind(Op&& op);
    int JointIndexOf(const Joint* joint) const;
    int MuscleIndexOf(const Muscle* muscle) const;

    Model model_;
    bool staticOutput_ = false;
    bool customCollection_ = false;
    Math3D::Matrix43 headTransform_ = Math3D::Identity43();
    int headTransformOn_ = 0;

    ChannelBank channels_;
    float currentMix_ = 0.0f;
    std::map<int, CustomChannel> customChannels_;
    bool bindingExpression_ = false;  // BindExpression is walking
    int nextSnapshotHandle_ = 0;
    std::map<int, std::vector<float>> snapshots_;

    NeckZones neck_;
    // Per-frame copies of joint worlds and muscle pulls, read by the vertex
    // loop; sized once per model.
    std::vector<Math3D::Matrix43> frameWorlds_;
    std::vector<Math3D::Vec3> framePulls_;
    std::vector<Math3D::Vec3> frameInversePulls_;
    // The skin vertices laid out for the vertex loop; rebuilt when the skin
    // changes (a load, RecomputeSkinWeights).
    SkinKernel skin_;
};

}  // namespace Tavora
