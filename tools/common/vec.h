// The tools' geometry: points (V3), rigid transforms in the column
// convention (Affine: p' = m * p + t) and unit quaternions, and the one set
// of conversions to and from the engine's Math3D types. The engine's Vec3
// is a plain record; V3 has the arithmetic. The engine's matrices are
// row-vector (p' = p * M), so its element (row j, column i) is m[i][j] here.
#pragma once

#include <cmath>
#include <cstddef>

#include "tavora/math3d.h"

namespace Tavora::Tool {

struct V3 {
    float x = 0, y = 0, z = 0;
};

inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline V3 operator*(float s, V3 a) { return a * s; }
inline V3& operator+=(V3& a, V3 b) { return a = a + b; }
inline float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Length(V3 a) { return std::sqrt(Dot(a, a)); }
inline V3 Normalize(V3 a) {
    const float l = Length(a);
    return l > 0 ? a * (1.0f / l) : a;
}
inline V3 Lerp(V3 a, V3 b, float t) { return a + (b - a) * t; }

inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float SmoothStep(float edge0, float edge1, float v) {
    const float t = Clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}
inline float Gauss(float d, float sigma) { return std::exp(-0.5f * d * d / (sigma * sigma)); }

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
};

struct Affine {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    V3 t;

    V3 Apply(V3 p) const { return Linear(p) + t; }
    V3 Linear(V3 p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z, m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z};
    }
};

// a * b: b first, then a.
inline Affine operator*(const Affine& a, const Affine& b) {
    Affine r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    r.t = a.Apply(b.t);
    return r;
}

// The inverse of a rigid transform.
inline Affine RigidInverse(const Affine& a) {
    Affine r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[j][i];
    r.t = r.Linear(a.t) * -1.0f;
    return r;
}

// How far the 3 x 3 part is from a rotation (largest element of m m^T - I).
inline float RotationDefect(const Affine& a) {
    float worst = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const float d = a.m[i][0] * a.m[j][0] + a.m[i][1] * a.m[j][1] + a.m[i][2] * a.m[j][2] - (i == j ? 1.0f : 0.0f);
            worst = std::fmax(worst, std::fabs(d));
        }
    return worst;
}

inline Quat QuatFromRotation(const float m[3][3]) {
    Quat q;
    const float trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0) {
        const float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, 0.25f * s};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2;
        q = {0.25f * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s};
    } else if (m[1][1] > m[2][2]) {
        const float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2;
        q = {(m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s};
    } else {
        const float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2;
        q = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s, (m[1][0] - m[0][1]) / s};
    }
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q = {q.x / n, q.y / n, q.z / n, q.w / n};
    if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};  // one hemisphere, so neighbouring keys interpolate the short way
    return q;
}

// A translation and a unit quaternion as a transform, as a viewer builds a
// node's matrix.
inline Affine FromTrs(V3 t, Quat q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Affine r;
    r.m[0][0] = 1 - 2 * (y * y + z * z);
    r.m[0][1] = 2 * (x * y - z * w);
    r.m[0][2] = 2 * (x * z + y * w);
    r.m[1][0] = 2 * (x * y + z * w);
    r.m[1][1] = 1 - 2 * (x * x + z * z);
    r.m[1][2] = 2 * (y * z - x * w);
    r.m[2][0] = 2 * (x * z - y * w);
    r.m[2][1] = 2 * (y * z + x * w);
    r.m[2][2] = 1 - 2 * (x * x + y * y);
    r.t = t;
    return r;
}

inline Affine Translation(V3 t) {
    Affine r;
    r.t = t;
    return r;
}

// Conversions to and from the engine's types. They only copy elements.
inline Math3D::Vec3 ToEngine(V3 p) { return {p.x, p.y, p.z}; }
inline V3 FromEngine(const Math3D::Vec3& p) { return {p.x, p.y, p.z}; }
// Vertex v of a buffer the engine filled with three floats a vertex.
inline V3 EngineVertex(const float* xyz, std::size_t v) { return {xyz[3 * v], xyz[3 * v + 1], xyz[3 * v + 2]}; }

inline Math3D::Matrix43 ToEngine(const Affine& a) {
    Math3D::Matrix43 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[3 * j + i] = a.m[i][j];
    r.m[9] = a.t.x;
    r.m[10] = a.t.y;
    r.m[11] = a.t.z;
    return r;
}
inline Affine FromEngine(const Math3D::Matrix43& e) {
    Affine r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = e.m[3 * j + i];
    r.t = {e.m[9], e.m[10], e.m[11]};
    return r;
}
// A matrix the engine hands out as 16 floats, row-major, translation in
// elements 12 to 14 (a joint's world and composite matrices).
inline Affine FromEngine4x4(const float* e) {
    Affine r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = e[4 * j + i];
    r.t = {e[12], e[13], e[14]};
    return r;
}

}  // namespace Tavora::Tool
