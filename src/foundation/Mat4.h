#pragma once

#include "foundation/Vec3.h"
#include "foundation/Vec4.h"

namespace Orvane {
namespace Core {

class Affine;
class Quaternion;

// 4×4 float matrix stored column by column (element k is row k % 4, column k / 4),
// the order OpenGL ES takes without transposing. Column vectors: in A·B, B applies
// first. Angles in radians.
class Mat4 {
public:
    float m[16];

    explicit Mat4(bool identity = true);
    // Values given column by column (inElementOrder) or row by row.
    Mat4(float v0, float v1, float v2, float v3, float v4, float v5, float v6, float v7,
         float v8, float v9, float v10, float v11, float v12, float v13, float v14, float v15,
         bool inElementOrder);
    Mat4(const float* a, bool inElementOrder);
    // asRows: a..d are rows 1..4; otherwise columns 1..4.
    Mat4(const Vec4& a, const Vec4& b, const Vec4& c, const Vec4& d, bool asRows);
    Mat4(const Mat4& other) = default;
    Mat4& operator=(const Mat4& other) = default;

    static Mat4 identity();

    // Values given row by row.
    void set(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
             float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44);
    void setIdentity();
    void setZero();
    void setRow(int i, const Vec4& v);
    Vec4 getRow(int i) const;
    void setColumn(int i, const Vec4& v);
    Vec4 getColumn(int i) const;
    void position(const Vec3& p);
    void setTranspose();
    void transpose(Mat4& out) const;

    bool operator==(const Mat4& o) const;
    Mat4 operator+(const Mat4& o) const;
    void add(const Mat4& o);
    static void add(const Mat4& a, const Mat4& b, Mat4& out);
    Mat4 operator-(const Mat4& o) const;
    void subtract(const Mat4& o);
    static void subtract(const Mat4& a, const Mat4& b, Mat4& out);
    Mat4 operator*(float f) const;

    Mat4 operator*(const Mat4& b) const;
    void mult(const Mat4& b);
    static void mult(const Mat4& a, const Mat4& b, Mat4& out);
    Vec3 operator*(const Vec3& p) const;
    Vec3 mult(const Vec3& p) const;
    Vec3 multWithoutTranslate(const Vec3& d) const;
    Vec3 multAndProject(const Vec3& p) const;
    Vec4 operator*(const Vec4& v) const;
    Vec4 mult(const Vec4& v) const;

    void setTranslate(const Vec3& t);
    void setTranslate(float x, float y, float z);
    void setScale(const Vec3& s);
    void setScale(float x, float y, float z);
    void setXRotation(float angle);
    void setYRotation(float angle);
    void setZRotation(float angle);
    void setRotation(float angle, const Vec3& axis);
    void setRotation(float angle, float x, float y, float z);
    void setPerspective(float fovy, float aspect, float zNear, float zFar);
    void setFrustum(float left, float right, float bottom, float top, float zNear, float zFar);
    void setOrtho(float left, float right, float top, float bottom, float zNear, float zFar);
    // Writes the upper-left 3×3 block only.
    void setLookAt(const Vec3& eye, const Vec3& target, const Vec3& up);
    void setLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ,
                   float upX, float upY, float upZ);
    // Composition coordinates (top-left origin, y down, z into the screen) to
    // centred coordinates with y up and z toward the viewer.
    static Mat4 getAEToGLConversionMatrix(float w, float h);

    // M ← M·X: the new transform applies first.
    void translate(float x, float y, float z);
    void translate(const Vec3& t);
    void translate(const Vec4& t);
    void scale(float x, float y, float z);
    void scale(const Vec3& s);
    void scale(const Vec4& s);
    void rotate(float angle, float x, float y, float z);
    void rotate(float angle, const Vec3& axis);
    void rotate(float angle, const Vec4& axis);
    void rotateX(float angle);
    void rotateY(float angle);
    void rotateZ(float angle);

    float determinant() const;
    // False with the identity in out when the determinant is exactly 0.
    bool getInverse(Mat4& out) const;
    float getMaxScaleOnAxis() const;

    void setWithAffine(const Affine& affine);
    Affine getAffine() const;

    // Rotation from a quaternion (not normalised first); overwrites all elements.
    void setWithQuaternion(const Quaternion& q);
    // T(position)·R(q)·S(scale).
    void compose(const Vec3& position, const Quaternion& q, const Vec3& scale);
    // T(position)·R(q)·S(scale)·T(−anchor).
    void compose(const Vec3& anchor, const Vec3& position, const Quaternion& q, const Vec3& scale);
    void decompose(Vec3& position, Quaternion& q, Vec3& scale) const;
    void decompose(const Vec3& anchor, Vec3& position, Quaternion& q, Vec3& scale) const;
};

} // namespace Core
} // namespace Orvane
