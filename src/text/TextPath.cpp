/*
 * Records an outline as two lists, the verbs and the points they use up, and moves or measures it.
 * The append calls keep mLast at the current end point, because quadTo needs it to turn a
 * quadratic curve into a cubic. Transforms move the points and mLast alike, and boundingBox
 * replays the verbs to find how far the curves reach.
 */
#include "text/TextPath.h"

#include <algorithm>
#include <cmath>

namespace Orvane {
namespace Core {

void TextPath::moveTo(double x, double y) {
    mVerbs.push_back(MoveTo);
    mPoints.push_back({x, y});
    mLast = {x, y};
}

void TextPath::lineTo(double x, double y) {
    mVerbs.push_back(LineTo);
    mPoints.push_back({x, y});
    mLast = {x, y};
}

void TextPath::quadTo(double cx, double cy, double x, double y) {
    // Degree elevation: the cubic with control points 2/3 of the way to the
    // quadratic control point traces the same curve.
    const double c1x = mLast.x + 2.0 / 3.0 * (cx - mLast.x);
    // From (0, 0) with control point (3, 3) to (6, 0), the cubic's control points are (2, 2) and
    // (4, 2).
    const double c1y = mLast.y + 2.0 / 3.0 * (cy - mLast.y);
    const double c2x = x + 2.0 / 3.0 * (cx - x);
    const double c2y = y + 2.0 / 3.0 * (cy - y);
    cubicTo(c1x, c1y, c2x, c2y, x, y);
}

void TextPath::cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    mVerbs.push_back(CubicTo);
    mPoints.push_back({c1x, c1y});
    mPoints.push_back({c2x, c2y});
    mPoints.push_back({x, y});
    mLast = {x, y};
}

void TextPath::close() {
    mVerbs.push_back(Close);
}

void TextPath::clear() {
    mVerbs.clear();
    mPoints.clear();
    mLast = {0.0, 0.0};
}

void TextPath::translate(double dx, double dy) {
    transform(1.0, 0.0, 0.0, 1.0, dx, dy);
}

void TextPath::transform(double a, double b, double c, double d, double tx, double ty) {
    for (Point& p : mPoints) {
        // Both old coordinates are read before either is written, since each result needs both.
        const double x = p.x;
        const double y = p.y;
        p.x = a * x + c * y + tx;
        p.y = b * x + d * y + ty;
    }
    // The end point moves too, so that a quadTo added after the transform starts where the outline
    // now ends.
    const double lx = mLast.x;
    mLast.x = a * lx + c * mLast.y + tx;
    mLast.y = b * lx + d * mLast.y + ty;
}

namespace {

// Widens [lo, hi] by the values of one cubic coordinate at the roots of its
// derivative inside (0, 1).
void cubicExtrema(double p0, double p1, double p2, double p3, double& lo, double& hi) {
    // Coefficients of a third of the derivative, a t^2 + b t + c. For the values 0, 2, 2, 0 they
    // are 0, -4 and 2, so the root is 0.5 and the curve reaches 1.5 there.
    const double a = -p0 + 3.0 * p1 - 3.0 * p2 + p3;
    const double b = 2.0 * (p0 - 2.0 * p1 + p2);
    const double c = p1 - p0;
    double roots[2];
    int count = 0;
    // Without a square term the quadratic formula would divide by zero. When b vanishes as well,
    // there is no turning point to look for.
    if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12) {
            roots[count++] = -c / b;
        }
    } else {
        const double disc = b * b - 4.0 * a * c;
        if (disc >= 0.0) {
            const double s = std::sqrt(disc);
            roots[count++] = (-b + s) / (2.0 * a);
            roots[count++] = (-b - s) / (2.0 * a);
        }
    }
    for (int i = 0; i < count; ++i) {
        const double t = roots[i];
        // The values at t = 0 and t = 1 are the segment's ends, which boundingBox adds itself.
        if (t > 0.0 && t < 1.0) {
            const double u = 1.0 - t;
            const double v = u * u * u * p0 + 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t * p3;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
}

} // namespace

TextBox TextPath::boundingBox() const {
    TextBox box;
    if (mPoints.empty()) {
        return box;
    }
    box.x0 = box.x1 = mPoints[0].x;
    box.y0 = box.y1 = mPoints[0].y;
    // index is the next unread point; last is the end of the previous segment, where a cubic
    // starts.
    size_t index = 0;
    Point last = mPoints[0];
    for (Verb verb : mVerbs) {
        if (verb == Close) {
            continue;
        }
        if (verb == CubicTo) {
            const Point& c1 = mPoints[index];
            const Point& c2 = mPoints[index + 1];
            const Point& end = mPoints[index + 2];
            cubicExtrema(last.x, c1.x, c2.x, end.x, box.x0, box.x1);
            cubicExtrema(last.y, c1.y, c2.y, end.y, box.y0, box.y1);
            index += 3;
            last = end;
        } else {
            last = mPoints[index];
            index += 1;
        }
        box.x0 = std::min(box.x0, last.x);
        box.x1 = std::max(box.x1, last.x);
        box.y0 = std::min(box.y0, last.y);
        box.y1 = std::max(box.y1, last.y);
    }
    return box;
}

} // namespace Core
} // namespace Orvane
