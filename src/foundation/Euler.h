#pragma once

namespace Orvane {
namespace Core {

class Mat4;
class Quaternion;

// Euler angles in radians with a rotation order.
class Euler {
public:
    enum RotationOrder : int {
        Unset = 0, // use the Euler's own order
        XYZ = 1,   // Rx·Ry·Rz
        YZX = 2,   // Ry·Rz·Rx
        ZXY = 3,   // Rz·Rx·Ry
        XZY = 4,   // Rx·Rz·Ry
        YXZ = 5,   // Ry·Rx·Rz
        ZYX = 6    // Rz·Ry·Rx
    };

    float x;
    float y;
    float z;
    RotationOrder order;

    Euler() : x(0.0f), y(0.0f), z(0.0f), order(XYZ) {}
    Euler(float ex, float ey, float ez, RotationOrder o = XYZ) : x(ex), y(ey), z(ez), order(o) {}
    Euler(const Euler& other) = default;
    Euler& operator=(const Euler& other) = default;

    // Order Unset keeps the current order.
    void set(float ex, float ey, float ez, RotationOrder o);
    bool operator==(const Euler& e) const;
    // The upper-left 3×3 block must be a rotation without scale.
    void setWithMat4(const Mat4& m, RotationOrder o = Unset);
    void setWithQuaternion(const Quaternion& q, RotationOrder o = Unset);
};

} // namespace Core
} // namespace Orvane
