#pragma once

// Points, sizes, rectangles and affine transforms of the host classes: the
// video compositor's pictures, the player view's frame.

// A picture size in pixels.
struct QZSize {
    double width = 0;
    double height = 0;
    bool operator==(const QZSize& o) const { return width == o.width && height == o.height; }
    bool operator!=(const QZSize& o) const { return !(*this == o); }
};

// x' = a x + c y + tx, y' = b x + d y + ty.
struct QZAffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;
    static QZAffineTransform identity() { return QZAffineTransform(); }
    bool isIdentity() const { return *this == QZAffineTransform(); }
    bool operator==(const QZAffineTransform& o) const {
        return a == o.a && b == o.b && c == o.c && d == o.d && tx == o.tx && ty == o.ty;
    }
    bool operator!=(const QZAffineTransform& o) const { return !(*this == o); }
};

// Where a transform puts a point, and its inverse (false when the
// transform is singular).
struct QZPoint {
    double x = 0;
    double y = 0;
    bool operator==(const QZPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const QZPoint& o) const { return !(*this == o); }
};
inline QZPoint applyTransform(const QZAffineTransform& t, double x, double y) {
    return QZPoint{t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty};
}
inline bool invertTransform(const QZAffineTransform& t, QZAffineTransform& inverse) {
    const double det = t.a * t.d - t.b * t.c;
    if (det == 0) {
        return false;
    }
    inverse.a = t.d / det;
    inverse.b = -t.b / det;
    inverse.c = -t.c / det;
    inverse.d = t.a / det;
    inverse.tx = -(inverse.a * t.tx + inverse.c * t.ty);
    inverse.ty = -(inverse.b * t.tx + inverse.d * t.ty);
    return true;
}

// A rectangle: its origin and its size.
struct QZRect {
    QZPoint origin;
    QZSize size;
    static QZRect make(double x, double y, double width, double height) {
        return QZRect{QZPoint{x, y}, QZSize{width, height}};
    }
    bool operator==(const QZRect& o) const {
        return origin.x == o.origin.x && origin.y == o.origin.y && size == o.size;
    }
    bool operator!=(const QZRect& o) const { return !(*this == o); }
};
