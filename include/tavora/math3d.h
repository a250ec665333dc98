// The geometry types a host hands to the engine or reads back from it.
#ifndef TAVORA_MATH3D_H
#define TAVORA_MATH3D_H

#include "config.h"

namespace Math3D {

// Three floats; default construction leaves them undefined.
struct Vec3 {
    float x, y, z;
};

// An affine transform as four rows of three floats, m[0] .. m[11]. Rows 0 to 2
// are the linear part, row 3 the translation. Points are row vectors:
// p' = p * M, so A * B applies A first and then B.
struct Matrix43 {
    float m[12];
};

// Layout codes of matrices passed in by a host.
enum MatrixFormat {
    MatrixFormat4x4 = 0,  // 16 floats, row-major; translation in elements 12..14
    MatrixFormat4x3 = 1,  // 12 floats, a Matrix43
    MatrixFormat3x3 = 2   // 9 floats, the linear part only
};

// Base of the library's exceptions (the spelling is part of the interface).
class TAVORA_INTERFACE Excepion {
public:
    virtual ~Excepion() {}
};

// Thrown by value for a host matrix whose MatrixFormat is not 0, 1 or 2.
class TAVORA_INTERFACE InvalidParamException : public Excepion {
};

}  // namespace Math3D

#endif
