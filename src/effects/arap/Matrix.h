#pragma once

#include <string>

namespace Orvane {
namespace Core {
namespace ARAP {

// Direction in homogeneous form (w = 0: translations do not act on it).
class Vector {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    void init(float vx, float vy, float vz);
    float dot4(const float row[4]) const { return x * row[0] + y * row[1] + z * row[2] + w * row[3]; }
};

// Position in homogeneous form (w = 1).
class Point {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    void init(float vx, float vy, float vz);
    float dot4(const float row[4]) const { return x * row[0] + y * row[1] + z * row[2] + w * row[3]; }
};

// 3 × 4 affine matrix stored row by row (column 3 is the translation, the
// fourth row is implied 0, 0, 0, 1). The kind records which single
// operation built it, which is all invert() knows how to undo.
class Matrix {
public:
    enum Kind : int { kRotation = 1, kTranslation = 2, kScale = 4 };

    // Identity of kind 0.
    Matrix();

    // Identity entries; the kind stays.
    void identity();
    // Transposes the 3 × 3 part and drops the translation.
    void transpose();
    void toScale(float sx, float sy, float sz);
    void toTranslate(float tx, float ty, float tz);
    // Angles in radians.
    void toRotateX(float angle);
    void toRotateY(float angle);
    void toRotateZ(float angle);
    // Rotation about the axis (x, y, z), stored transposed with respect to
    // toRotateZ's sense; the kind stays.
    void toRotate(float angle, float x, float y, float z);
    // 0 after undoing a pure rotation, translation or (non-zero) scale;
    // -1, unchanged, for anything else.
    int invert();

    // this = this · m.
    void multiply(const Matrix& m);
    void multiply(const Vector& v, Vector& out) const;
    void multiply(const Point& p, Point& out) const;
    // v[0..2] = each row dotted with v[0..3], in place.
    void multiply(float* v) const;

    std::string toString() const;

    float m[3][4];
    int kind = 0;
};

} // namespace ARAP
} // namespace Core
} // namespace Orvane
