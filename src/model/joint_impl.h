// A joint of the head model: a rotatable frame in a hierarchy.
#pragma once

#include <vector>

#include "core/named_object.h"
#include "math/math3d_ops.h"
#include "tavora/joint.h"

namespace Tavora {

class JointImpl final : public Joint, public NamedObject {
public:
    JointImpl() = default;
    // Copies keep the parent pointer as it is; the model re-links parents
    // when it copies its joint array.
    JointImpl(const JointImpl&) = default;
    JointImpl& operator=(const JointImpl&) = default;
    ~JointImpl() override = default;

    const char* GetName() override { return name_; }
    const float* GetLocalMatrix() override;
    void SetLocalMatrix(const float* matrix, int format) override;
    const float* GetFrameMatrix() override;
    const float* GetCompositeMatrix() override;
    const float* GetPivotWorldMatrix() override;
    const float* GetWorldMatrix() override;
    Joint* GetParent() override { return parent_; }
    void SetRotation(float a1, float a2, float a3) override;
    float GetAngle1() override { return angle1_; }
    float GetAngle2() override { return angle2_; }
    float GetAngle3() override { return angle3_; }
    int GetTag() override { return tag_; }
    void SetTag(int tag) override { tag_ = tag; }

    // Loading and the update pass.
    const char* LoadName(const char* source) { return LoadNameField(source); }
    void SetNameBytes(const char* bytes, std::size_t length) { CopyName(name_, bytes, length); }
    const char* Name() const { return name_; }
    void SetFrames(const Math3D::Matrix43& jointFrame, const Math3D::Matrix43& inverseFrame);
    void RebuildComposite();
    // Makes world and pivotWorld current, parents first (the caller clears
    // the updated flags of all joints before a pass).
    void Update();
    void ClearUpdated() { updated_ = false; }
    void SetParent(JointImpl* parent) { parent_ = parent; }
    JointImpl* Parent() const { return parent_; }

    int firstChannel = 0;
    std::vector<int> muscleIndices;

    const Math3D::Matrix43& JointFrame() const { return jointFrame_; }
    const Math3D::Matrix43& InverseFrame() const { return inverseFrame_; }
    const Math3D::Matrix43& Local() const { return local_; }
    const Math3D::Matrix43& Composite() const { return composite_; }
    const Math3D::Matrix43& World() const { return world_; }
    const Math3D::Matrix43& PivotWorld() const { return pivotWorld_; }
    int Tag() const { return tag_; }

private:
    // world and pivotWorld from the parent's current world.
    void Place();

    Math3D::Matrix43 jointFrame_ = Math3D::Identity43();
    Math3D::Matrix43 inverseFrame_ = Math3D::Identity43();
    Math3D::Matrix43 local_ = Math3D::Identity43();
    Math3D::Matrix43 composite_ = Math3D::Identity43();
    Math3D::Matrix43 world_ = Math3D::Identity43();
    Math3D::Matrix43 pivotWorld_ = Math3D::Identity43();
    float angle1_ = 0.0f, angle2_ = 0.0f, angle3_ = 0.0f;
    int tag_ = 0;
    JointImpl* parent_ = nullptr;
    bool updated_ = false;
};

}  // namespace Tavora
