// A rotatable frame of the head model's joint hierarchy.
#ifndef TAVORA_JOINT_H
#define TAVORA_JOINT_H

#include "config.h"

namespace Tavora {

// Joints are owned by the animator and live until its next load. The 4 x 4
// getters return row-major matrices with the fourth column (0, 0, 0, 1); each
// getter reuses one buffer per thread, valid until that getter is called again.
class TAVORA_INTERFACE Joint {
public:
    virtual const char* GetName() = 0;
    virtual const float* GetLocalMatrix() = 0;
    // Sets the rotation from a host matrix (format 0, 1 or 2; the translation
    // is ignored). Throws Math3D::InvalidParamException for any other format.
    virtual void SetLocalMatrix(const float* matrix, int format) = 0;
    virtual const float* GetFrameMatrix() = 0;
    virtual const float* GetCompositeMatrix() = 0;
    virtual const float* GetPivotWorldMatrix() = 0;
    virtual const float* GetWorldMatrix() = 0;
    virtual Joint* GetParent() = 0;
    // Angles in radians: a3 about X, then a2 about Y, then a1 about Z.
    virtual void SetRotation(float a1, float a2, float a3) = 0;
    virtual float GetAngle1() = 0;
    virtual float GetAngle2() = 0;
    virtual float GetAngle3() = 0;
    virtual int GetTag() = 0;
    virtual void SetTag(int tag) = 0;

protected:
    ~Joint() {}
};

}  // namespace Tavora

#endif
