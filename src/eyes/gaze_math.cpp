/*
 * Turns a gaze direction into joint angles. AimMatrix builds a frame whose first row points from
 * the pivot to the target and multiplies it by the inverse of the pivot's transform; ExtractAngles
 * reads three wrapped angles from a matrix.
 */
#include "eyes/gaze_math.h"

#include <algorithm>
#include <cmath>

namespace Tavora {

using namespace Math3D;

namespace {
// The constants of the extraction: a float pi one step below kPi.
constexpr float kP = 3.1415925f;  // 0x40490FDA
constexpr float kTwoP = kP + kP;

// Removes whole turns: 4.0 becomes about -2.283. Infinity would never leave the loops, so
// non-finite input gives 0.
float Wrap(float a) {
    if (!std::isfinite(a)) return 0.0f;
    while (a < -kP) a += kTwoP;
    while (a > kP) a -= kTwoP;
    return a;
}

// Rounding can push an element just past 1, where asin gives NaN.
float ClampUnit(float v) { return std::clamp(v, -1.0f, 1.0f); }

Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector stays zero.
Vec3 Normalize(Vec3 v) {
    const float length = Length(v);
    return length > 0.0f ? v * (1.0f / length) : v;
}

Matrix43 From4x4(const float m[16]) {
    Matrix43 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) r.m[3 * row + col] = m[4 * row + col];
    return r;
}
}  // namespace

EyeAngles ExtractAngles(const float m[16]) {
    EyeAngles a;
    a.aboutY = -std::asin(ClampUnit(m[2]));
    const float c = std::cos(a.aboutY);
    // Near a quarter turn about Y the divisor vanishes and the other two axes coincide, so aboutX
    // becomes 0 and aboutZ takes the whole turn.
    if (c > 0.001f) {
        const float k = 1.0f / c;
        a.aboutZ = std::asin(ClampUnit(m[1] * k));
        if (m[0] < 0) a.aboutZ = kP - a.aboutZ;
        a.aboutX = std::asin(ClampUnit(m[6] * k));
        if (m[10] < 0) a.aboutX = kP - a.aboutX;
    } else {
        a.aboutX = 0.0f;
        a.aboutZ = -std::asin(ClampUnit(m[4]));
        if (m[5] < 0) a.aboutZ = std::asin(ClampUnit(m[4])) + kP;
    }
    a.aboutX = Wrap(a.aboutX);
    a.aboutY = Wrap(a.aboutY);
    a.aboutZ = Wrap(a.aboutZ);
    return a;
}

bool AimMatrix(const float pivotWorld[16], Vec3 target, float out[16]) {
    const Matrix43 w = From4x4(pivotWorld);
    const Vec3 p = Row(w, 3);
    const Vec3 x = Normalize(target - p);
    const Vec3 y = Normalize(Cross({0, 0, 1}, x));
    // Also reached when the target lies on the pivot; out stays unwritten.
    if (Dot(y, y) == 0.0f) return false;
    const Vec3 z = Normalize(Cross(x, y));
    Matrix43 aim = Identity43();
    SetRow(aim, 0, x);
    SetRow(aim, 1, y);
    SetRow(aim, 2, z);
    SetRow(aim, 3, {0, 0, 0});
    To4x4(aim * RigidInverse(w), out);
    return true;
}

}  // namespace Tavora
