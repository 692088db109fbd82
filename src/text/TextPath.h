#pragma once

#include <vector>

namespace Orvane {
namespace Core {

// Axis-aligned box of doubles; empty when x1 < x0.
struct TextBox {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
};

// A glyph outline in pixels, y down: contours of straight and cubic
// segments. Quadratic segments of TrueType outlines arrive as cubics.
class TextPath {
public:
    enum Verb { MoveTo = 0, LineTo = 1, CubicTo = 2, Close = 3 };

    struct Point {
        double x;
        double y;
    };

    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void quadTo(double cx, double cy, double x, double y);
    void cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void close();
    void clear();

    bool empty() const { return mVerbs.empty(); }
    const std::vector<Verb>& verbs() const { return mVerbs; }
    // MoveTo and LineTo use one point, CubicTo three, Close none.
    const std::vector<Point>& points() const { return mPoints; }

    void translate(double dx, double dy);
    // Every point (x, y) becomes (a x + c y + tx, b x + d y + ty).
    void transform(double a, double b, double c, double d, double tx, double ty);

    // Exact bounds: end points plus the extrema of every cubic. An empty
    // path gives the box (0, 0, 0, 0).
    TextBox boundingBox() const;

private:
    std::vector<Verb> mVerbs;
    std::vector<Point> mPoints;
    Point mLast{0.0, 0.0};
};

} // namespace Core
} // namespace Orvane
