/*
 * Recovers Euler angles from a rotation matrix, with one branch per rotation order; a quaternion
 * is turned into a matrix first and takes the same path. Each branch reads the middle axis by
 * arcsine and the other two by atan2. Near ±90° on the middle axis, the angle of the order's last
 * axis is set to 0 and the first axis carries the combined turn.
 */
#include "foundation/Euler.h"

#include <cmath>

#include "foundation/Mat4.h"
#include "foundation/Quaternion.h"

namespace Orvane {
namespace Core {

namespace {
// Beyond this the arcsine angle is at ±π/2 and the other two angles are coupled.
const float kGimbalThreshold = 0.999999f;

// r and c count from 1 and storage is column by column, so m13 is m.m[8].
inline float eulerElement(const Mat4& m, int r, int c) {
    return m.m[(c - 1) * 4 + (r - 1)];
}

// Rounding can leave an element slightly past 1, for which asin would return NaN.
inline float clampUnit(float v) {
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}
} // namespace

void Euler::set(float ex, float ey, float ez, RotationOrder o) {
    x = ex;
    y = ey;
    z = ez;
    if (o != Unset) {
        order = o;
    }
}

// Compares stored numbers, so angles a full turn apart, or equal rotations in different orders,
// are unequal.
bool Euler::operator==(const Euler& e) const {
    return std::fabs(e.x - x) <= 1e-6f && std::fabs(e.y - y) <= 1e-6f &&
           std::fabs(e.z - z) <= 1e-6f && e.order == order;
}

void Euler::setWithMat4(const Mat4& m, RotationOrder o) {
    if (o == Unset) {
        o = order;
    }
    order = o;
    float m11 = eulerElement(m, 1, 1), m12 = eulerElement(m, 1, 2), m13 = eulerElement(m, 1, 3);
    float m21 = eulerElement(m, 2, 1), m22 = eulerElement(m, 2, 2), m23 = eulerElement(m, 2, 3);
    float m31 = eulerElement(m, 3, 1), m32 = eulerElement(m, 3, 2), m33 = eulerElement(m, 3, 3);
    switch (o) {
    case XYZ:
        // Here m13 = sin y, m23 = -sin x·cos y and m33 = cos x·cos y. The arcsine keeps cos y from
        // going negative, so it cancels inside atan2.
        y = std::asin(clampUnit(m13));
        if (std::fabs(m13) < kGimbalThreshold) {
            x = std::atan2(-m23, m33);
            z = std::atan2(-m12, m11);
        } else {
            // At y = 90°, m32 and m22 are the sine and cosine of x + z, so only the sum is known:
            // x = 30°, z = 20° comes back as x = 50°, z = 0.
            x = std::atan2(m32, m22);
            z = 0.0f;
        }
        break;
    case YZX:
        z = std::asin(clampUnit(m21));
        if (std::fabs(m21) < kGimbalThreshold) {
            x = std::atan2(-m23, m22);
            y = std::atan2(-m31, m11);
        } else {
            x = 0.0f;
            y = std::atan2(m13, m33);
        }
        break;
    case ZXY:
        x = std::asin(clampUnit(m32));
        if (std::fabs(m32) < kGimbalThreshold) {
            y = std::atan2(-m31, m33);
            z = std::atan2(-m12, m22);
        } else {
            y = 0.0f;
            z = std::atan2(m21, m11);
        }
        break;
    case XZY:
        // In this order and the two below, the element holds minus the sine, hence the negation.
        z = std::asin(-clampUnit(m12));
        if (std::fabs(m12) < kGimbalThreshold) {
            x = std::atan2(m32, m22);
            y = std::atan2(m13, m11);
        } else {
            x = std::atan2(-m23, m33);
            y = 0.0f;
        }
        break;
    case YXZ:
        x = std::asin(-clampUnit(m23));
        if (std::fabs(m23) < kGimbalThreshold) {
            y = std::atan2(m13, m33);
            z = std::atan2(m21, m22);
        } else {
            y = std::atan2(-m31, m11);
            z = 0.0f;
        }
        break;
    case ZYX:
        y = std::asin(-clampUnit(m31));
        if (std::fabs(m31) < kGimbalThreshold) {
            x = std::atan2(m32, m33);
            z = std::atan2(m21, m11);
        } else {
            x = 0.0f;
            z = std::atan2(-m12, m22);
        }
        break;
    default:
        // No order to extract in: the angles stay.
        break;
    }
}

void Euler::setWithQuaternion(const Quaternion& q, RotationOrder o) {
    Mat4 m(true);
    m.setWithQuaternion(q);
    setWithMat4(m, o);
}

} // namespace Core
} // namespace Orvane
