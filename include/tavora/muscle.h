// A line deformer of the head model.
#ifndef TAVORA_MUSCLE_H
#define TAVORA_MUSCLE_H

#include "config.h"
#include "math3d.h"

namespace Tavora {

// Muscles are owned by the animator and live until its next load.
class TAVORA_INTERFACE Muscle {
public:
    virtual const char* GetName() = 0;
    virtual float GetContraction() = 0;
    // No clamping: 1 moves a fully influenced vertex by the whole axis.
    virtual void SetContraction(float contraction) = 0;
    // Copies the falloff keys into xs and ys (a null array is skipped) and
    // returns the key count.
    virtual int GetFalloffKeys(float* xs, float* ys) = 0;
    // Rebuilds the falloff curve; false (after the error report) for fewer
    // than three keys or a null array.
    virtual bool SetFalloffKeys(const float* xs, const float* ys, int count) = 0;
    virtual float GetLength() = 0;
    virtual void UpdateGeometry() = 0;
    // Recomputes the pull; returns 1 / |pull|^2, or 1e20 for a zero pull.
    virtual float ComputePull() = 0;
    virtual Math3D::Vec3* GetPull() = 0;
    virtual Math3D::Vec3* GetInversePull() = 0;

protected:
    ~Muscle() {}
};

}  // namespace Tavora

#endif
