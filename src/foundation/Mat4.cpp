/*
 * Builds, combines, inverts and takes apart 4×4 transforms, with the translation held in elements
 * 12 to 14. Methods such as setScale and setPerspective overwrite the whole matrix, while
 * translate, scale and rotate multiply a new transform onto the right of what is there, so their
 * call order matters. Full matrix products end in the static mult, which buffers its result so
 * that the output may also be an input. compose builds a matrix from position, quaternion and
 * scale, and decompose recovers them through Quaternion::setWithMat4. Indices are not
 * range-checked, and rows and columns count from 0.
 */
#include "foundation/Mat4.h"

#include <cmath>

#include "foundation/Affine.h"
#include "foundation/Quaternion.h"

namespace Orvane {
namespace Core {

namespace {
// Serves both as the tolerance of operator== and as the value decompose puts in place of a zero
// scale, so a change affects both.
const float kMat4Epsilon = 1e-6f;

// Element index of row r, column c (both from 0).
inline int idx(int r, int c) {
    // Row 1, column 3 gives 3 * 4 + 1 = 13, the y translation.
    return c * 4 + r;
}
} // namespace

Mat4::Mat4(bool identity) {
    if (identity) {
        setIdentity();
    } else {
        setZero();
    }
}

Mat4::Mat4(float v0, float v1, float v2, float v3, float v4, float v5, float v6, float v7,
           float v8, float v9, float v10, float v11, float v12, float v13, float v14, float v15,
           bool inElementOrder) {
    const float v[16] = {v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15};
    *this = Mat4(v, inElementOrder);
}

// Reads 16 values from a. In row order, k = 3 is row 0, column 3 and lands in m[12], so an x
// translation written at the end of the first row reaches the translation column.
Mat4::Mat4(const float* a, bool inElementOrder) {
    for (int k = 0; k < 16; ++k) {
        if (inElementOrder) {
            m[k] = a[k];
        } else {
            // a is row by row: a[r * 4 + c] is row r, column c.
            m[idx(k / 4, k % 4)] = a[k];
        }
    }
}

Mat4::Mat4(const Vec4& a, const Vec4& b, const Vec4& c, const Vec4& d, bool asRows) {
    const Vec4* v[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i) {
        if (asRows) {
            setRow(i, *v[i]);
        } else {
            setColumn(i, *v[i]);
        }
    }
}

Mat4 Mat4::identity() {
    return Mat4(true);
}

void Mat4::set(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
               float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44) {
    *this = Mat4(m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44, false);
}

void Mat4::setIdentity() {
    for (int k = 0; k < 16; ++k) {
        // Diagonal elements are 0, 5, 10 and 15, the multiples of 5.
        m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
    }
}

void Mat4::setZero() {
    for (int k = 0; k < 16; ++k) {
        m[k] = 0.0f;
    }
}

// A row's elements lie 4 apart in storage, a column's lie side by side; i must be 0 to 3.
void Mat4::setRow(int i, const Vec4& v) {
    m[i] = v.x;
    m[i + 4] = v.y;
    m[i + 8] = v.z;
    m[i + 12] = v.w;
}

Vec4 Mat4::getRow(int i) const {
    return Vec4(m[i], m[i + 4], m[i + 8], m[i + 12]);
}

void Mat4::setColumn(int i, const Vec4& v) {
    m[4 * i] = v.x;
    m[4 * i + 1] = v.y;
    m[4 * i + 2] = v.z;
    m[4 * i + 3] = v.w;
}

Vec4 Mat4::getColumn(int i) const {
    return Vec4(m[4 * i], m[4 * i + 1], m[4 * i + 2], m[4 * i + 3]);
}

// Replaces the translation only. Rotation, scale and the bottom row stay, unlike setTranslate,
// which resets them to the identity.
void Mat4::position(const Vec3& p) {
    m[12] = p.x;
    m[13] = p.y;
    m[14] = p.z;
}

void Mat4::setTranspose() {
    Mat4 t(false);
    transpose(t);
    *this = t;
}

// Builds the result in a temporary, so out may be this matrix; writing in place would overwrite
// elements still to be read.
void Mat4::transpose(Mat4& out) const {
    Mat4 t(false);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            t.m[idx(c, r)] = m[idx(r, c)];
        }
    }
    out = t;
}

// The tolerance is absolute, not relative: from 16 upward neighbouring floats already differ by
// more than 1e-6, so such elements must match exactly.
bool Mat4::operator==(const Mat4& o) const {
    for (int k = 0; k < 16; ++k) {
        if (std::fabs(m[k] - o.m[k]) > kMat4Epsilon) {
            return false;
        }
    }
    return true;
}

Mat4 Mat4::operator+(const Mat4& o) const {
    Mat4 out(false);
    add(*this, o, out);
    return out;
}

void Mat4::add(const Mat4& o) {
    add(*this, o, *this);
}

// Each element depends only on the same element of a and b, so out may be either of them; the
// in-place add relies on this.
void Mat4::add(const Mat4& a, const Mat4& b, Mat4& out) {
    for (int k = 0; k < 16; ++k) {
        out.m[k] = a.m[k] + b.m[k];
    }
}

Mat4 Mat4::operator-(const Mat4& o) const {
    Mat4 out(false);
    subtract(*this, o, out);
    return out;
}

void Mat4::subtract(const Mat4& o) {
    subtract(*this, o, *this);
}

void Mat4::subtract(const Mat4& a, const Mat4& b, Mat4& out) {
    for (int k = 0; k < 16; ++k) {
        out.m[k] = a.m[k] - b.m[k];
    }
}

// Scales all 16 elements, m[15] included, so this is not the same as the scale method, which
// leaves the translation column alone.
Mat4 Mat4::operator*(float f) const {
    Mat4 out(*this);
    for (int k = 0; k < 16; ++k) {
        out.m[k] *= f;
    }
    return out;
}

Mat4 Mat4::operator*(const Mat4& b) const {
    Mat4 out(false);
    mult(*this, b, out);
    return out;
}

void Mat4::mult(const Mat4& b) {
    mult(*this, b, *this);
}

// Computes a·b, where b acts first on a column vector. The in-place mult passes the same matrix as
// a and out, so the sums go to t and are copied only when all are done.
void Mat4::mult(const Mat4& a, const Mat4& b, Mat4& out) {
    float t[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            t[idx(r, c)] = a.m[idx(r, 0)] * b.m[idx(0, c)] + a.m[idx(r, 1)] * b.m[idx(1, c)] +
                           a.m[idx(r, 2)] * b.m[idx(2, c)] + a.m[idx(r, 3)] * b.m[idx(3, c)];
        }
    }
    for (int k = 0; k < 16; ++k) {
        out.m[k] = t[k];
    }
}

Vec3 Mat4::operator*(const Vec3& p) const {
    return mult(p);
}

// Treats p as having w = 1 and drops the resulting w without dividing by it. That suits matrices
// whose bottom row is 0, 0, 0, 1; for a projection use multAndProject.
Vec3 Mat4::mult(const Vec3& p) const {
    return Vec3(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
}

// Treats d as having w = 0, so the translation column has no effect. This is for directions and
// offsets; decompose uses it to carry the anchor through rotation and scale.
Vec3 Mat4::multWithoutTranslate(const Vec3& d) const {
    return Vec3(m[0] * d.x + m[4] * d.y + m[8] * d.z,
                m[1] * d.x + m[5] * d.y + m[9] * d.z,
                m[2] * d.x + m[6] * d.y + m[10] * d.z);
}

// Divides by the transformed w, which must not be 0. With a setPerspective matrix w is -z, so
// points at z = 0, level with the eye, have no projection.
Vec3 Mat4::multAndProject(const Vec3& p) const {
    Vec4 q = mult(Vec4(p, 1.0f));
    float inv = 1.0f / q.w;
    return Vec3(q.x * inv, q.y * inv, q.z * inv);
}

Vec4 Mat4::operator*(const Vec4& v) const {
    return mult(v);
}

Vec4 Mat4::mult(const Vec4& v) const {
    return Vec4(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
                m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w);
}

void Mat4::setTranslate(const Vec3& t) {
    setTranslate(t.x, t.y, t.z);
}

void Mat4::setTranslate(float x, float y, float z) {
    setIdentity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

void Mat4::setScale(const Vec3& s) {
    setScale(s.x, s.y, s.z);
}

// Starts from zero, so any earlier rotation or translation is lost; m[15] must be set back to 1 to
// keep the matrix affine.
void Mat4::setScale(float x, float y, float z) {
    setZero();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    m[15] = 1.0f;
}

// A positive angle turns y toward z: at a quarter turn (0, 1, 0) becomes (0, c, s) = (0, 0, 1).
void Mat4::setXRotation(float angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    setZero();
    m[idx(0, 0)] = 1.0f;
    m[idx(1, 1)] = c;
    m[idx(1, 2)] = -s;
    m[idx(2, 1)] = s;
    m[idx(2, 2)] = c;
    m[15] = 1.0f;
}

// The signs of s are mirrored against the X and Z versions because a positive angle turns z toward
// x: at a quarter turn (0, 0, 1) becomes (1, 0, 0).
void Mat4::setYRotation(float angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    setZero();
    m[idx(0, 0)] = c;
    m[idx(0, 2)] = s;
    m[idx(1, 1)] = 1.0f;
    m[idx(2, 0)] = -s;
    m[idx(2, 2)] = c;
    m[15] = 1.0f;
}

// A positive angle turns x toward y: at a quarter turn (1, 0, 0) becomes (0, 1, 0).
void Mat4::setZRotation(float angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    setZero();
    m[idx(0, 0)] = c;
    m[idx(0, 1)] = -s;
    m[idx(1, 0)] = s;
    m[idx(1, 1)] = c;
    m[idx(2, 2)] = 1.0f;
    m[15] = 1.0f;
}

// Uses the axis-angle formula, which holds only for a unit axis, hence the normalized copy. With
// axis (0, 0, 2), u is (0, 0, 1) and the result equals setZRotation(angle).
void Mat4::setRotation(float angle, const Vec3& axis) {
    Vec3 u(axis);
    u.normalize();
    float c = std::cos(angle);
    float s = std::sin(angle);
    float t = 1.0f - c;
    setZero();
    m[idx(0, 0)] = c + t * u.x * u.x;
    m[idx(1, 0)] = t * u.x * u.y + u.z * s;
    m[idx(2, 0)] = t * u.x * u.z - u.y * s;
    m[idx(0, 1)] = t * u.x * u.y - u.z * s;
    m[idx(1, 1)] = c + t * u.y * u.y;
    m[idx(2, 1)] = t * u.y * u.z + u.x * s;
    m[idx(0, 2)] = t * u.x * u.z + u.y * s;
    m[idx(1, 2)] = t * u.y * u.z - u.x * s;
    m[idx(2, 2)] = c + t * u.z * u.z;
    m[15] = 1.0f;
}

void Mat4::setRotation(float angle, float x, float y, float z) {
    setRotation(angle, Vec3(x, y, z));
}

// fovy is the full vertical angle and aspect is width over height. The camera looks along -z;
// zNear and zFar are positive distances that must differ. After the division by w, z = -zNear maps
// to -1 and z = -zFar to 1.
void Mat4::setPerspective(float fovy, float aspect, float zNear, float zFar) {
    float f = 1.0f / std::tan(fovy / 2.0f);
    setZero();
    m[idx(0, 0)] = f / aspect;
    m[idx(1, 1)] = f;
    m[idx(2, 2)] = (zFar + zNear) / (zNear - zFar);
    m[idx(2, 3)] = 2.0f * zFar * zNear / (zNear - zFar);
    // Puts -z into w, which makes the later division shrink distant points; m[15] stays 0 from
    // setZero.
    m[idx(3, 2)] = -1.0f;
}

// The window edges are measured on the near plane. When left = -right and bottom = -top the two
// off-centre terms vanish, leaving the symmetric form that setPerspective builds.
void Mat4::setFrustum(float left, float right, float bottom, float top, float zNear, float zFar) {
    setIdentity();
    m[idx(0, 0)] = 2.0f * zNear / (right - left);
    m[idx(1, 1)] = 2.0f * zNear / (top - bottom);
    m[idx(0, 2)] = (right + left) / (right - left);
    m[idx(1, 2)] = (top + bottom) / (top - bottom);
    m[idx(2, 2)] = -(zFar + zNear) / (zFar - zNear);
    m[idx(2, 3)] = -2.0f * zFar * zNear / (zFar - zNear);
    m[idx(3, 2)] = -1.0f;
    // The identity left a 1 here; w must depend on depth alone.
    m[idx(3, 3)] = 0.0f;
}

// Takes top before bottom, the reverse of setFrustum; swapping them flips the image vertically.
// With left = 0 and right = 1920, x = 0 maps to -1 and x = 1920 to 1.
void Mat4::setOrtho(float left, float right, float top, float bottom, float zNear, float zFar) {
    setZero();
    m[idx(0, 0)] = 2.0f / (right - left);
    m[idx(1, 1)] = 2.0f / (top - bottom);
    m[idx(2, 2)] = -2.0f / (zFar - zNear);
    m[idx(0, 3)] = -(right + left) / (right - left);
    m[idx(1, 3)] = -(top + bottom) / (top - bottom);
    m[idx(2, 3)] = -(zFar + zNear) / (zFar - zNear);
    m[idx(3, 3)] = 1.0f;
}

// The columns become the viewer's right, up and backward axes, so the block turns local directions
// into world ones; it is an orientation, not a view matrix. Translation and bottom row keep their
// earlier values, so set them separately. The line of sight must not be parallel to up, as their
// cross product gives xAxis.
void Mat4::setLookAt(const Vec3& eye, const Vec3& target, const Vec3& up) {
    Vec3 zAxis = eye - target;
    zAxis.normalize();
    Vec3 xAxis = up.cross(zAxis);
    xAxis.normalize();
    // Both inputs are perpendicular unit vectors, so yAxis needs no normalizing. It replaces up,
    // which need not be at right angles to the line of sight.
    Vec3 yAxis = zAxis.cross(xAxis);
    const Vec3* axes[3] = {&xAxis, &yAxis, &zAxis};
    for (int c = 0; c < 3; ++c) {
        m[idx(0, c)] = axes[c]->x;
        m[idx(1, c)] = axes[c]->y;
        m[idx(2, c)] = axes[c]->z;
    }
}

void Mat4::setLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ,
                     float upX, float upY, float upZ) {
    setLookAt(Vec3(eyeX, eyeY, eyeZ), Vec3(targetX, targetY, targetZ), Vec3(upX, upY, upZ));
}

// For w = 1920 and h = 1080 the corner (0, 0) goes to (-960, 540) and (1920, 1080) to (960, -540).
Mat4 Mat4::getAEToGLConversionMatrix(float w, float h) {
    return Mat4(Vec4(1.0f, 0.0f, 0.0f, -w / 2.0f), Vec4(0.0f, -1.0f, 0.0f, h / 2.0f),
                Vec4(0.0f, 0.0f, -1.0f, 0.0f), Vec4(0.0f, 0.0f, 0.0f, 1.0f), true);
}

void Mat4::translate(float x, float y, float z) {
    for (int r = 0; r < 4; ++r) {
        // Only the fourth column of M·T differs from M, and each row needs just its own old
        // values, so the update works in place without a full product. Row 3 is included, which
        // keeps it right for projections too.
        m[12 + r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
    }
}

void Mat4::translate(const Vec3& t) {
    translate(t.x, t.y, t.z);
}

// The w of t is ignored.
void Mat4::translate(const Vec4& t) {
    translate(t.x, t.y, t.z);
}

// M·S multiplies the first three columns by x, y and z. The translation stays, so scaling happens
// about the local origin.
void Mat4::scale(float x, float y, float z) {
    for (int r = 0; r < 4; ++r) {
        m[r] *= x;
        m[4 + r] *= y;
        m[8 + r] *= z;
    }
}

void Mat4::scale(const Vec3& s) {
    scale(s.x, s.y, s.z);
}

void Mat4::scale(const Vec4& s) {
    scale(s.x, s.y, s.z);
}

// r can start as zero because setRotation fills every element. The product puts the rotation on
// the right, so it acts before the transforms already held.
void Mat4::rotate(float angle, float x, float y, float z) {
    Mat4 r(false);
    r.setRotation(angle, x, y, z);
    mult(r);
}

void Mat4::rotate(float angle, const Vec3& axis) {
    rotate(angle, axis.x, axis.y, axis.z);
}

void Mat4::rotate(float angle, const Vec4& axis) {
    rotate(angle, axis.x, axis.y, axis.z);
}

void Mat4::rotateX(float angle) {
    Mat4 r(false);
    r.setXRotation(angle);
    mult(r);
}

void Mat4::rotateY(float angle) {
    Mat4 r(false);
    r.setYRotation(angle);
    mult(r);
}

void Mat4::rotateZ(float angle) {
    Mat4 r(false);
    r.setZRotation(angle);
    mult(r);
}

namespace {
// Adjugate (transposed cofactors) of a matrix in element order; returns the
// determinant expanded along the first column.
float adjugate(const float* a, float* inv) {
    // inv must not overlap a: elements of a are still read after the first entries of inv are
    // written. Both callers pass a local array.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
             a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
             a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
             a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
              a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
             a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
             a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
             a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
              a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] +
             a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
             a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
              a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
              a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
             a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] +
             a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] -
              a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] +
              a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // a[0] to a[3] are the first column and inv[0], inv[4], inv[8] and inv[12] the first row of
    // the adjugate; their product is the determinant.
    return a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
}
} // namespace

float Mat4::determinant() const {
    float inv[16];
    return adjugate(m, inv);
}

// Divides the adjugate by the determinant. It is worked out in a local array, so out may be this
// matrix, but on failure that matrix is then replaced by the identity.
bool Mat4::getInverse(Mat4& out) const {
    float inv[16];
    float det = adjugate(m, inv);
    // Only an exact 0 is refused; a tiny determinant still gives an inverse, with very large
    // elements.
    if (det == 0.0f) {
        out.setIdentity();
        return false;
    }
    float k = 1.0f / det;
    for (int i = 0; i < 16; ++i) {
        out.m[i] = inv[i] * k;
    }
    return true;
}

// Compares squared lengths of the first three columns and takes one root at the end. Signs are
// lost, so a mirrored axis counts by its size: scales (2, -3, 1) give 3.
float Mat4::getMaxScaleOnAxis() const {
    float sx = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
    float sy = m[4] * m[4] + m[5] * m[5] + m[6] * m[6];
    float sz = m[8] * m[8] + m[9] * m[9] + m[10] * m[10];
    float best = sx > sy ? sx : sy;
    best = best > sz ? best : sz;
    return std::sqrt(best);
}

// a and b form the first row, c and d the second; z passes through unchanged because of the
// identity.
void Mat4::setWithAffine(const Affine& affine) {
    setIdentity();
    m[0] = affine.a;
    m[4] = affine.b;
    m[12] = affine.tx;
    m[1] = affine.c;
    m[5] = affine.d;
    m[13] = affine.ty;
}

// Passes the upper 2×2 block column by column, then the translation; everything concerning z or w
// is dropped.
Affine Mat4::getAffine() const {
    return Affine(m[0], m[1], m[4], m[5], m[12], m[13]);
}

// q should have unit length for a pure rotation. With q = (0, 0, 0.7071, 0.7071), element (0, 0)
// is 0, (1, 0) is 1 and (0, 1) is -1, a quarter turn about z. An all-zero q gives the identity.
void Mat4::setWithQuaternion(const Quaternion& q) {
    float x = q.x;
    float y = q.y;
    float z = q.z;
    float w = q.w;
    setIdentity();
    m[idx(0, 0)] = 1.0f - 2.0f * (y * y + z * z);
    m[idx(0, 1)] = 2.0f * (x * y - w * z);
    m[idx(0, 2)] = 2.0f * (x * z + w * y);
    m[idx(1, 0)] = 2.0f * (x * y + w * z);
    m[idx(1, 1)] = 1.0f - 2.0f * (x * x + z * z);
    m[idx(1, 2)] = 2.0f * (y * z - w * x);
    m[idx(2, 0)] = 2.0f * (x * z - w * y);
    m[idx(2, 1)] = 2.0f * (y * z + w * x);
    m[idx(2, 2)] = 1.0f - 2.0f * (x * x + y * y);
}

// The quaternion step must come first, as it overwrites everything. The parameters hide the
// methods of the same names, hence this->.
void Mat4::compose(const Vec3& position, const Quaternion& q, const Vec3& scale) {
    setWithQuaternion(q);
    this->scale(scale);
    this->position(position);
}

void Mat4::compose(const Vec3& anchor, const Vec3& position, const Quaternion& q, const Vec3& scale) {
    compose(position, q, scale);
    // Moves the anchor to the local origin first, so the anchor point ends up at position. With no
    // rotation, scale 2, anchor x 10 and position x 100, the translation is 100 - 20 = 80, and x =
    // 10 maps to 100.
    translate(-anchor.x, -anchor.y, -anchor.z);
}

// Expects a matrix of the form compose builds; shear cannot be expressed in the three results.
void Mat4::decompose(Vec3& position, Quaternion& q, Vec3& scale) const {
    float lx = Vec3(m[0], m[1], m[2]).length();
    float ly = Vec3(m[4], m[5], m[6]).length();
    float lz = Vec3(m[8], m[9], m[10]).length();
    // Column lengths cannot show a mirror, but a negative determinant does. It is always charged
    // to x: scale (1, -1, 1) comes back as (-1, 1, 1) with a half turn about z, which gives the
    // same matrix.
    if (determinant() < 0.0f) {
        lx = -lx;
    }
    position.set(m[12], m[13], m[14]);
    // A zero scale would make the rotation block divide by zero.
    if (lx == 0.0f) {
        // The replacement is also what the caller receives, so a zero scale is reported as 1e-6.
        lx = kMat4Epsilon;
    }
    if (ly == 0.0f) {
        ly = kMat4Epsilon;
    }
    if (lz == 0.0f) {
        lz = kMat4Epsilon;
    }
    Mat4 rotation(*this);
    const float lengths[3] = {lx, ly, lz};
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            // Dividing each column by its signed length leaves the rotation alone; the translation
            // left in the copy does no harm, since setWithMat4 reads only the 3×3 block.
            rotation.m[idx(r, c)] /= lengths[c];
        }
    }
    q.setWithMat4(rotation);
    scale.set(lx, ly, lz);
}

void Mat4::decompose(const Vec3& anchor, Vec3& position, Quaternion& q, Vec3& scale) const {
    decompose(position, q, scale);
    // Undoes the anchor shift of compose by adding the rotated and scaled anchor: a translation of
    // 80 with scale 2 and anchor 10 gives 100 again. anchor must not be the same object as
    // position, which has been overwritten by now.
    position += multWithoutTranslate(anchor);
}

} // namespace Core
} // namespace Orvane
