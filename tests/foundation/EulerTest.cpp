/*
 * Checks conversions between Euler angles, quaternions and matrices for all six rotation orders.
 * The expected rotation is multiplied from single-axis matrices, so the conversions are measured
 * against an independent path. The parameterised tests run once per order and cover agreement,
 * round trips and gimbal lock; the plain ones cover the unset order, assignment and equality.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/Euler.h"
#include "foundation/Mat4.h"
#include "foundation/Quaternion.h"

using Orvane::Core::Euler;
using Orvane::Core::Mat4;
using Orvane::Core::Quaternion;
using Orvane::Core::Vec3;

namespace {

const float kHalfPi = static_cast<float>(M_PI / 2);

void expectRotationMatrixNear(const Mat4& a, const Mat4& b, float tol = 1e-5f) {
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(a.m[k], b.m[k], tol) << "element " << k;
    }
}

// The rotation matrix an order names, built from elementary rotations.
Mat4 orderMatrix(Euler::RotationOrder order, float x, float y, float z) {
    // Multiplies the axis matrices in the order the name spells. An unset or unknown order gives
    // the identity, which the six tested orders do not reach.
    Mat4 rx, ry, rz;
    rx.setXRotation(x);
    ry.setYRotation(y);
    rz.setZRotation(z);
    switch (order) {
    case Euler::XYZ: return rx * ry * rz;
    case Euler::YZX: return ry * rz * rx;
    case Euler::ZXY: return rz * rx * ry;
    case Euler::XZY: return rx * rz * ry;
    case Euler::YXZ: return ry * rx * rz;
    case Euler::ZYX: return rz * ry * rx;
    default: return Mat4(true);
    }
}

const Euler::RotationOrder kOrders[] = {Euler::XYZ, Euler::YZX, Euler::ZXY,
                                        Euler::XZY, Euler::YXZ, Euler::ZYX};

// Every angle stays within 1.2 either way, short of a quarter turn (about 1.5708). Within that
// range the extracted angles are unique, so the round trip can compare them directly; a larger
// middle angle could come back as another triple for the same rotation.
const Vec3 kAngles[] = {
    {0.0f, 0.0f, 0.0f},   {0.3f, -0.5f, 1.1f},  {-1.2f, 1.2f, -1.2f}, {1.2f, 0.7f, -0.9f},
    {-0.4f, -1.1f, 0.2f}, {0.9f, 0.05f, 1.19f}, {1.0f, -1.0f, 0.0f},  {0.0f, 0.0f, -1.2f},
};

class EulerOrderTest : public ::testing::TestWithParam<Euler::RotationOrder> {};

TEST_P(EulerOrderTest, QuaternionMatchesTheOrdersMatrix) {
    const Euler::RotationOrder order = GetParam();
    for (const Vec3& a : kAngles) {
        SCOPED_TRACE(testing::Message() << a.x << " " << a.y << " " << a.z);
        Quaternion q;
        q.setWithEuler(Euler(a.x, a.y, a.z, order));
        // Setting from angles must already give a unit quaternion, since the matrix is built from
        // it without normalising here.
        EXPECT_NEAR(q.length(), 1.0f, 1e-6f);
        Mat4 m;
        m.setWithQuaternion(q);
        expectRotationMatrixNear(m, orderMatrix(order, a.x, a.y, a.z));
    }
}

TEST_P(EulerOrderTest, RoundTripThroughQuaternionAndMatrix) {
    const Euler::RotationOrder order = GetParam();
    for (const Vec3& a : kAngles) {
        SCOPED_TRACE(testing::Message() << a.x << " " << a.y << " " << a.z);
        Quaternion q;
        q.setWithEuler(Euler(a.x, a.y, a.z, order));
        Mat4 m;
        m.setWithQuaternion(q);
        // Starts from angles that occur in no case, so an angle left unwritten shows up. The call
        // without an order uses the one stored in e.
        Euler e(9, 9, 9, order);
        e.setWithMat4(m);
        EXPECT_EQ(e.order, order);
        EXPECT_NEAR(e.x, a.x, 1e-5f);
        EXPECT_NEAR(e.y, a.y, 1e-5f);
        EXPECT_NEAR(e.z, a.z, 1e-5f);

        // Straight from the quaternion, with the order given explicitly.
        Euler f;
        // The object f starts as XYZ, so the explicit order has to win over the stored one and
        // replace it.
        f.setWithQuaternion(q, order);
        EXPECT_EQ(f.order, order);
        EXPECT_NEAR(f.x, a.x, 1e-5f);
        EXPECT_NEAR(f.y, a.y, 1e-5f);
        EXPECT_NEAR(f.z, a.z, 1e-5f);
    }
}

TEST_P(EulerOrderTest, GimbalLockStillRebuildsTheRotation) {
    const Euler::RotationOrder order = GetParam();
    // The angle taken from the arcsine: y for XYZ and ZYX, z for YZX and XZY, x for ZXY and YXZ.
    for (float sign : {1.0f, -1.0f}) {
        // The two other angles are arbitrary. At a quarter turn they act about the same axis, and
        // only their combination is fixed.
        Vec3 a(0.4f, 0.7f, -0.3f);
        if (order == Euler::XYZ || order == Euler::ZYX) {
            a.y = sign * kHalfPi;
        } else if (order == Euler::YZX || order == Euler::XZY) {
            a.z = sign * kHalfPi;
        } else {
            a.x = sign * kHalfPi;
        }
        Mat4 m = orderMatrix(order, a.x, a.y, a.z);
        Euler e;
        e.setWithMat4(m, order);
        // Compares rotations and not angles, because many triples describe the same rotation here.
        // The tolerance is ten times wider than elsewhere, as precision drops near the arcsine's
        // limit.
        expectRotationMatrixNear(orderMatrix(order, e.x, e.y, e.z), m, 1e-4f);
        Quaternion q;
        q.setWithEuler(e);
        Mat4 fromQ;
        fromQ.setWithQuaternion(q);
        expectRotationMatrixNear(fromQ, m, 1e-4f);
    }
}

std::string orderName(const ::testing::TestParamInfo<Euler::RotationOrder>& info) {
    static const char* const kNames[] = {"Unset", "XYZ", "YZX", "ZXY", "XZY", "YXZ", "ZYX"};
    // The order's number is the index, so the table must follow the enumeration, including the
    // Unset entry at 0. The names become part of the test names.
    return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Orders, EulerOrderTest, ::testing::ValuesIn(kOrders), orderName);

TEST(EulerTest, DefaultsAndUnsetOrder) {
    // These numbers are fixed because the value 0 has a meaning of its own and orderName indexes
    // its table with them.
    static_assert(Euler::Unset == 0 && Euler::XYZ == 1 && Euler::YZX == 2 && Euler::ZXY == 3 &&
                      Euler::XZY == 4 && Euler::YXZ == 5 && Euler::ZYX == 6,
                  "rotation order values");
    Euler e;
    EXPECT_EQ(e.order, Euler::XYZ);
    EXPECT_EQ(e.x, 0.0f);

    // Order 0 resolves to the current order.
    Quaternion q;
    q.setWithEuler(Euler(0.2f, 0.3f, 0.4f, Euler::XYZ));
    Euler d;
    // An unset argument means the object's own order, here the default XYZ, so the original angles
    // return.
    d.setWithQuaternion(q, Euler::Unset);
    EXPECT_EQ(d.order, Euler::XYZ);
    EXPECT_NEAR(d.x, 0.2f, 1e-5f);
    EXPECT_NEAR(d.y, 0.3f, 1e-5f);
    EXPECT_NEAR(d.z, 0.4f, 1e-5f);

    // Both orders 0: nothing changes.
    Euler u(1, 2, 3, Euler::Unset);
    Mat4 m;
    m.setZRotation(0.5f);
    // With no order on either side the angles cannot be worked out, so the old 1, 2, 3 stay.
    u.setWithMat4(m, Euler::Unset);
    EXPECT_TRUE(u == Euler(1, 2, 3, Euler::Unset));

    // A quaternion from an order-0 Euler is all zero.
    Quaternion z;
    // Unset and out-of-range orders differ: the first writes zeros, which is no rotation at all,
    // and the second writes nothing.
    z.setWithEuler(Euler(0.1f, 0.2f, 0.3f, Euler::Unset));
    EXPECT_TRUE(z == Quaternion(0, 0, 0, 0));
    // An order outside the enumeration leaves the quaternion alone.
    Quaternion keep(1, 2, 3, 4);
    keep.setWithEuler(Euler(0.1f, 0.2f, 0.3f, static_cast<Euler::RotationOrder>(7)));
    EXPECT_TRUE(keep == Quaternion(1, 2, 3, 4));
}

TEST(EulerTest, SetAndEquality) {
    Euler e(0, 0, 0, Euler::ZYX);
    // Passing Unset keeps the stored order, here ZYX, while a real order replaces it.
    e.set(1, 2, 3, Euler::Unset);
    EXPECT_EQ(e.order, Euler::ZYX);
    e.set(1, 2, 3, Euler::YXZ);
    EXPECT_EQ(e.order, Euler::YXZ);
    // Angles may differ by 1e-6 but not by 3e-6, and the order has to match even when the angles
    // do.
    EXPECT_TRUE(e == Euler(1 + 1e-6f, 2, 3, Euler::YXZ));
    EXPECT_FALSE(e == Euler(1 + 3e-6f, 2, 3, Euler::YXZ));
    EXPECT_FALSE(e == Euler(1, 2, 3, Euler::XYZ));
    // Extracting with a new order stores it.
    Mat4 m;
    m.setXRotation(0.5f);
    // A pure x rotation gives 0.5 on x and zeros elsewhere in this order too, so the stored order
    // is the only other thing to check.
    e.setWithMat4(m, Euler::ZXY);
    EXPECT_TRUE(e == Euler(0.5f, 0, 0, Euler::ZXY));
}

} // namespace
