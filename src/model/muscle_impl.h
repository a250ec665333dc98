// A muscle of the head model: a line from origin to insertion whose
// contraction drags nearby vertices along its axis.
#pragma once

#include "core/named_object.h"
#include "math/math3d_ops.h"
#include "math/spline_cub.h"
#include "tavora/muscle.h"

namespace Tavora {

class JointImpl;

class MuscleImpl final : public Muscle, public NamedObject {
public:
    MuscleImpl() = default;
    // Copies name, channel, end points, owner and falloff, then recomputes
    // the geometry and sets the source's contraction.
    MuscleImpl(const MuscleImpl& other);
    MuscleImpl& operator=(const MuscleImpl& other);
    ~MuscleImpl() override = default;

    const char* GetName() override { return name_; }
    float GetContraction() override { return contraction_; }
    void SetContraction(float contraction) override;
    int GetFalloffKeys(float* xs, float* ys) override;
    bool SetFalloffKeys(const float* xs, const float* ys, int count) override;
    float GetLength() override { return length_; }
    void UpdateGeometry() override;
    float ComputePull() override;
    Math3D::Vec3* GetPull() override { return &pull_; }
    Math3D::Vec3* GetInversePull() override { return &inversePull_; }

    // The frame step: pull = -contraction * axis turned by the owner's world
    // rotation, and its inverse-scaled copy.
    void UpdatePull();

    const char* LoadName(const char* source) { return LoadNameField(source); }
    void SetNameBytes(const char* bytes, std::size_t length) { CopyName(name_, bytes, length); }
    const char* Name() const { return name_; }
    void SetOrigin(Math3D::Vec3 origin) { origin_ = origin; }
    void SetInsertion(Math3D::Vec3 insertion) { insertion_ = insertion; }
    Math3D::Vec3 Origin() const { return origin_; }
    Math3D::Vec3 Insertion() const { return insertion_; }
    Math3D::Vec3 Axis() const { return axis_; }
    Math3D::Vec3 Pull() const { return pull_; }
    Math3D::Vec3 InversePull() const { return inversePull_; }
    float InverseLength() const { return inverseLength_; }
    SplineCub& Falloff() { return falloff_; }
    const SplineCub& Falloff() const { return falloff_; }
    void SetOwner(JointImpl* owner) { owner_ = owner; }
    JointImpl* Owner() const { return owner_; }

    int channel = 0;

private:
    void CopyFrom(const MuscleImpl& other);

    Math3D::Vec3 origin_{0, 0, 0};
    Math3D::Vec3 insertion_{0, 0, 0};
    Math3D::Vec3 direction_{0, 0, 0};
    Math3D::Vec3 scaledDirection_{0, 0, 0};
    Math3D::Vec3 axis_{0, 0, 0};
    Math3D::Vec3 pull_{0, 0, 0};
    Math3D::Vec3 inversePull_{0, 0, 0};
    Math3D::Vec3 slack_{0, 0, 0};
    float contraction_ = 0.0f;
    float complement_ = 1.0f;
    SplineCub falloff_;
    float length_ = 0.0f;
    float inverseLength_ = 0.0f;
    JointImpl* owner_ = nullptr;
};

}  // namespace Tavora
