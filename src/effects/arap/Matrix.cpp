/*
 * Builds, combines, inverts and applies affine transforms. The setters overwrite just the entries
 * of their own operation and leave the others as they were, so a clean transform starts from
 * identity entries. Most of them also add a bit to `kind`, which multiply() merges and invert()
 * later reads to choose a cheap inverse instead of solving the general case.
 */
#include "effects/arap/Matrix.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace Orvane {
namespace Core {
namespace ARAP {

void Vector::init(float vx, float vy, float vz) {
    x = vx;
    y = vy;
    z = vz;
    w = 0.0f;
}

void Point::init(float vx, float vy, float vz) {
    x = vx;
    y = vy;
    z = vz;
    w = 1.0f;
}

Matrix::Matrix() {
    identity();
}

void Matrix::identity() {
    for (auto& row : m) {
        for (float& value : row) {
            value = 0.0f;
        }
    }
    m[0][0] = m[1][1] = m[2][2] = 1.0f;
}

void Matrix::transpose() {
    std::swap(m[0][1], m[1][0]);
    std::swap(m[0][2], m[2][0]);
    std::swap(m[1][2], m[2][1]);
    // Column 3 has no counterpart to swap with, because the fourth row is not stored.
    m[0][3] = m[1][3] = m[2][3] = 0.0f;
}

void Matrix::toScale(float sx, float sy, float sz) {
    m[0][0] = sx;
    m[1][1] = sy;
    m[2][2] = sz;
    // The bit is added, not assigned: toTranslate() followed by toScale() leaves kind 2 | 4 = 6,
    // which invert() refuses.
    kind |= kScale;
}

void Matrix::toTranslate(float tx, float ty, float tz) {
    m[0][3] = tx;
    m[1][3] = ty;
    m[2][3] = tz;
    kind |= kTranslation;
}

void Matrix::toRotateX(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    m[1][1] = c;
    m[1][2] = -s;
    m[2][1] = s;
    m[2][2] = c;
    kind |= kRotation;
}

void Matrix::toRotateY(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    m[0][0] = c;
    m[0][2] = s;
    m[2][0] = -s;
    m[2][2] = c;
    kind |= kRotation;
}

// Positive angles turn x towards y: at a quarter turn, (1, 0, 0) becomes (0, 1, 0).
void Matrix::toRotateZ(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    m[0][0] = c;
    m[0][1] = -s;
    m[1][0] = s;
    m[1][1] = c;
    kind |= kRotation;
}

// The axis is used as given, without normalising, and the entries form a rotation only when its
// length is 1.
void Matrix::toRotate(float angle, float x, float y, float z) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    const float rows[3][4] = {{t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0.0f},
                              {t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0.0f},
                              {t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0.0f}};
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 4; ++col) {
            m[r][col] = rows[r][col];
        }
    }
}

int Matrix::invert() {
    // The match is on the exact value, so mixed bits fall to the default. A product of two
    // rotations keeps kind 1, and its transpose is still its inverse; products of two translations
    // or two scales work out the same way.
    switch (kind) {
    case 0:
        return 0;
    case kRotation:
        transpose();
        return 0;
    case kTranslation:
        m[0][3] = -m[0][3];
        m[1][3] = -m[1][3];
        m[2][3] = -m[2][3];
        return 0;
    case kScale:
        // A zero scale has no inverse; reciprocals would be infinite.
        if (m[0][0] == 0.0f || m[1][1] == 0.0f || m[2][2] == 0.0f) {
            return -1;
        }
        m[0][0] = 1.0f / m[0][0];
        m[1][1] = 1.0f / m[1][1];
        m[2][2] = 1.0f / m[2][2];
        return 0;
    default:
        return -1;
    }
}

void Matrix::multiply(const Matrix& other) {
    // The product is collected in a local array because every result entry needs the old rows;
    // this also allows `other` to be this matrix.
    float result[3][4];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            result[r][c] = m[r][0] * other.m[0][c] + m[r][1] * other.m[1][c] + m[r][2] * other.m[2][c];
        }
        // This is the share of the implied fourth row, whose last entry is 1. Translations of 5
        // and 3 along x give 1 * 3 + 5 = 8.
        result[r][3] += m[r][3];
    }
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[r][c] = result[r][c];
        }
    }
    // A product of different kinds is none of the simple ones invert() undoes.
    kind |= other.kind;
}

void Matrix::multiply(const Vector& v, Vector& out) const {
    // Working on a copy forces w to 0 whatever the caller left there, and lets `out` be the same
    // object as `v`.
    Vector direction = v;
    direction.w = 0.0f;
    out.x = direction.dot4(m[0]);
    out.y = direction.dot4(m[1]);
    out.z = direction.dot4(m[2]);
    out.w = 0.0f;
}

void Matrix::multiply(const Point& p, Point& out) const {
    Point position = p;
    position.w = 1.0f;
    out.x = position.dot4(m[0]);
    out.y = position.dot4(m[1]);
    out.z = position.dot4(m[2]);
    out.w = 1.0f;
}

void Matrix::multiply(float* v) const {
    // The input is copied because the loop overwrites v[0] before the later rows read it; v[3]
    // stays as it was.
    const float in[4] = {v[0], v[1], v[2], v[3]};
    for (int r = 0; r < 3; ++r) {
        v[r] = in[0] * m[r][0] + in[1] * m[r][1] + in[2] * m[r][2] + in[3] * m[r][3];
    }
}

std::string Matrix::toString() const {
    std::string text;
    char line[160];
    for (const auto& row : m) {
        // snprintf cuts a row at 159 characters, a length reached only with very large values.
        std::snprintf(line, sizeof(line), "[ %5.5f %5.5f %5.5f %5.5f]\n", row[0], row[1], row[2], row[3]);
        text += line;
    }
    return text;
}

} // namespace ARAP
} // namespace Core
} // namespace Orvane
