// The angle arithmetic of eye tracking.
#pragma once

#include "math/math3d_ops.h"

namespace Tavora {

// Rotation angles of a joint: aboutX is its angle 3, aboutY angle 2 and
// aboutZ angle 1.
struct EyeAngles {
    float aboutX = 0.0f;
    float aboutY = 0.0f;
    float aboutZ = 0.0f;
};

// The angles of a row-major 4 x 4 rotation, inverting the joint's
// SetRotation inside (-pi/2, pi/2); each result lies in [-pi, pi].
EyeAngles ExtractAngles(const float m[16]);

// The rotation that aims a frame at pivot from target, taken relative to the
// pivot's world transform (row-major 4 x 4). False when the direction runs
// straight along Z, where the aim is undefined.
bool AimMatrix(const float pivotWorld[16], Math3D::Vec3 target, float out[16]);

}  // namespace Tavora
