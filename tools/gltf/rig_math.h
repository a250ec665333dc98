// Rigid transforms for the glTF rig, in the column convention glTF uses:
// p' = m * p + t. The engine's matrices are row-vector 4 x 4 (p' = p * M);
// FromEngine turns one into this form and into glTF space at once.
#pragma once

#include <cmath>

#include "common/vec.h"

namespace Tavora::Tool {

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

// Model space (centimetres; x forward, y left, z up) to glTF space
// (metres; x left, y up, z forward): a cyclic permutation and a scale.
inline constexpr float kMetresPerUnit = 0.01f;
inline V3 ToGltf(V3 p) { return V3{p.y, p.z, p.x} * kMetresPerUnit; }
inline V3 ToGltfDirection(V3 d) { return V3{d.y, d.z, d.x}; }

// An engine matrix (row-major 4 x 4, row-vector convention, model space)
// as an Affine of glTF space.
inline Affine FromEngine(const float* e) {
    // Column form in model space: mc[i][j] = e[4 * j + i], translation e[12..14].
    // Conjugating by the permutation P (glTF axis k is model axis perm[k])
    // gives P mc P^T; the translation scales to metres.
    const int perm[3] = {1, 2, 0};
    Affine r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = e[4 * perm[j] + perm[i]];
    r.t = ToGltf({e[12], e[13], e[14]});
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

}  // namespace Tavora::Tool
