#pragma once

#include <string>
#include <variant>

// The host's geometry and value types. Geometry is in double precision;
// the engine keeps single precision.
struct QZPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const QZPoint& other) const { return x == other.x && y == other.y; }
    bool operator!=(const QZPoint& other) const { return !(*this == other); }
};

struct QZSize {
    double width = 0.0;
    double height = 0.0;
    bool operator==(const QZSize& other) const { return width == other.width && height == other.height; }
    bool operator!=(const QZSize& other) const { return !(*this == other); }
};

// x' = a x + c y + tx, y' = b x + d y + ty.
struct QZAffineTransform {
    double a = 1.0;
    double b = 0.0;
    double c = 0.0;
    double d = 1.0;
    double tx = 0.0;
    double ty = 0.0;
    static QZAffineTransform identity() { return QZAffineTransform(); }
    bool operator==(const QZAffineTransform& o) const {
        return a == o.a && b == o.b && c == o.c && d == o.d && tx == o.tx && ty == o.ty;
    }
    bool operator!=(const QZAffineTransform& other) const { return !(*this == other); }
};

// A value handed across the host interface: a number (int or float), a
// text or a point.
using QZValue = std::variant<int, float, std::string, QZPoint>;
