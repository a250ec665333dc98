// Vector and matrix operations on the public Math3D types. Row-vector
// convention throughout: p' = p * M, and A * B applies A first.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "tavora/math3d.h"

namespace Math3D {

// Single-precision thresholds used across the engine.
inline constexpr float kEpsilon = 1.1920929e-07f;  // FLT_EPSILON, 0x34000000
inline constexpr float kFloatMax = 3.4028235e+38f; // FLT_MAX, 0x7F7FFFFF
inline constexpr float kPi = 3.1415927f;           // 0x40490FDB

inline Vec3 MakeVec3(float x, float y, float z) { return Vec3{x, y, z}; }
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 v) { return {-v.x, -v.y, -v.z}; }
inline Vec3 operator*(Vec3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }
inline Vec3 operator*(float s, Vec3 v) { return v * s; }
// Division multiplies by the reciprocal.
inline Vec3 operator/(Vec3 v, float s) { return v * (1.0f / s); }
inline Vec3& operator+=(Vec3& a, Vec3 b) { return a = a + b; }
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Length(Vec3 v) { return std::sqrt(Dot(v, v)); }

inline Matrix43 Identity43() {
    Matrix43 m{};
    m.m[0] = m.m[4] = m.m[8] = 1.0f;
    return m;
}

inline Vec3 Row(const Matrix43& m, int r) { return {m.m[3 * r], m.m[3 * r + 1], m.m[3 * r + 2]}; }
inline void SetRow(Matrix43& m, int r, Vec3 v) {
    m.m[3 * r] = v.x;
    m.m[3 * r + 1] = v.y;
    m.m[3 * r + 2] = v.z;
}

// The linear part only: directions ignore the translation row.
inline Vec3 TransformDirection(Vec3 p, const Matrix43& m) {
    const float* e = m.m;
    return {p.x * e[0] + p.y * e[3] + p.z * e[6],
            p.x * e[1] + p.y * e[4] + p.z * e[7],
            p.x * e[2] + p.y * e[5] + p.z * e[8]};
}

inline Vec3 TransformPoint(Vec3 p, const Matrix43& m) {
    const float* e = m.m;
    return {p.x * e[0] + p.y * e[3] + p.z * e[6] + e[9],
            p.x * e[1] + p.y * e[4] + p.z * e[7] + e[10],
            p.x * e[2] + p.y * e[5] + p.z * e[8] + e[11]};
}

// A * B: transforms by A, then by B.
inline Matrix43 operator*(const Matrix43& a, const Matrix43& b) {
    Matrix43 r;
    for (int row = 0; row < 3; ++row) SetRow(r, row, TransformDirection(Row(a, row), b));
    SetRow(r, 3, TransformPoint(Row(a, 3), b));
    return r;
}

// Inverse of a rotation plus translation (no scale): transposed linear part,
// translation -t through the transposed linear part.
inline Matrix43 RigidInverse(const Matrix43& a) {
    Matrix43 r;
    const float* e = a.m;
    float* o = r.m;
    o[0] = e[0]; o[1] = e[3]; o[2] = e[6];
    o[3] = e[1]; o[4] = e[4]; o[5] = e[7];
    o[6] = e[2]; o[7] = e[5]; o[8] = e[8];
    SetRow(r, 3, TransformDirection(-Row(a, 3), r));
    return r;
}

// The row-major 4 x 4 view: rows (m0 m1 m2 0) .. (m9 m10 m11 1).
inline void To4x4(const Matrix43& a, float out[16]) {
    for (int row = 0; row < 4; ++row) {
        out[4 * row + 0] = a.m[3 * row + 0];
        out[4 * row + 1] = a.m[3 * row + 1];
        out[4 * row + 2] = a.m[3 * row + 2];
        out[4 * row + 3] = row == 3 ? 1.0f : 0.0f;
    }
}

// Number of floats a host matrix of this format holds: 16, 12 or 9, and 0 for
// an unknown format.
inline int MatrixElementCount(int format) {
    static constexpr int kCounts[3] = {16, 12, 9};
    return (format >= 0 && format < 3) ? kCounts[format] : 0;
}

// Reads a host matrix. The translation row comes from elements 12..14 of a
// 4 x 4, elements 9..11 of a 4 x 3 when withTranslation, and is 0 otherwise.
// Throws InvalidParamException, leaving out unchanged, for an unknown format.
inline void ReadHostMatrix(const float* in, int format, bool withTranslation, Matrix43& out) {
    Matrix43 r = Identity43();
    switch (MatrixElementCount(format)) {
        case 16:
            for (int row = 0; row < 3; ++row)
                SetRow(r, row, {in[4 * row], in[4 * row + 1], in[4 * row + 2]});
            SetRow(r, 3, withTranslation ? Vec3{in[12], in[13], in[14]} : Vec3{0, 0, 0});
            break;
        case 12:
            std::memcpy(r.m, in, 9 * sizeof(float));
            SetRow(r, 3, withTranslation ? Vec3{in[9], in[10], in[11]} : Vec3{0, 0, 0});
            break;
        case 9:
            std::memcpy(r.m, in, 9 * sizeof(float));
            SetRow(r, 3, {0, 0, 0});
            break;
        default:
            throw InvalidParamException();
    }
    out = r;
}

}  // namespace Math3D
