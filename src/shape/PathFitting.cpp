// Curve fitting of point lists: least-squares cubics with fixed end tangents,
// improved by Newton steps and split at the worst point when still too far.
#include <algorithm>
#include <cmath>

#include "foundation/Log.h"
#include "shape/Bezier.h"
#include "shape/Path.h"

namespace Orvane {
namespace Core {

namespace {

// Works on a copy, so the caller's tangent keeps its length for later use.
Vec2 withLength(Vec2 v, float length) {
    v.setLength(length);
    return v;
}

size_t at(int i) {
    return static_cast<size_t>(i);
}

} // namespace

// Removes repeated neighbours, wraps the list when closed, fits cubics to it and turns the flat
// list of control points into segments.
Path* Path::smoothLineStrip(const std::vector<Vec2>& points, bool closed, float error) {
    if (points.empty()) {
        return nullptr;
    }
    Path* path = new Path();

    std::vector<Vec2> p;
    p.reserve(points.size() + 2);
    for (const Vec2& point : points) {
        // Equal neighbours would give a zero chord: two equal curve parameters, and no direction
        // for a tangent taken between them.
        if (p.empty() || !(point == p.back())) {
            p.push_back(point);
        }
    }
    // Wrapping needs two distinct points; a single point has no contour.
    if (closed && p.size() > 1) {
        // A closed list may repeat its first point at the end; wrapping it as it stands would put
        // two equal points side by side.
        if (p.front() == p.back()) {
            p.pop_back();
        }
        if (p.size() > 1) {
            // Points A B C become C A B C A, so the fit sees a neighbour on both sides of the
            // seam. Both ends are copied first because the insertion shifts the elements.
            const Vec2 last = p.back();
            const Vec2 first = p.front();
            p.insert(p.begin(), last);
            p.push_back(first);
        }
    }

    // The list starts with one point and each fitted curve adds three, so its size is 1 + 3k for k
    // curves.
    std::vector<Vec2> c{p[0]};
    const int n = static_cast<int>(p.size());
    if (n > 1) {
        // Both end tangents point into the run: forward from the first point and backward from the
        // last.
        fitCubic(p, c, error, 0, n - 1, p[1] - p[0], p[at(n - 2)] - p[at(n - 1)]);
    }
    if (c.size() > 3) {
        path->moveTo(c[0]);
        for (size_t i = 1; i + 2 < c.size(); i += 3) {
            path->bezierTo(c[i], c[i + 1], c[i + 2]);
        }
    }
    if (closed) {
        if (path->mSegments.size() > 2) {
            // If each curve spans one chord, C A B C A yields four curves and the last repeats C
            // to A. Dropping it ends the contour at C, where it began. Editing mSegments directly
            // means the last point has to be updated by hand.
            path->mSegments.pop_back();
            path->mLastPoint = path->mSegments.back()->lastPoint();
        }
        path->mClosed = true;
        path->markDirty();
    }
    const float inputCount = static_cast<float>(points.size());
    // Ten input points fitted by one curve give (10 - 4) / 10 = 0.6; the value turns negative when
    // the fit needs more points than it received.
    JWLogInfo("smoothLineStrip reduction ratio %f", (inputCount - static_cast<float>(c.size())) / inputCount);
    return path;
}

// Appends curves for points[first..last] to out, which must already end with points[first]. A run
// that cannot be fitted by one cubic is split at an interior point and both halves are fitted
// recursively, so runs shrink until two points remain. Requires last > first.
void Path::fitCubic(std::vector<Vec2>& points, std::vector<Vec2>& out, float error, int first, int last, Vec2 tan1,
                    Vec2 tan2) {
    if (last - first == 1) {
        const Vec2 pt1 = points[at(first)];
        const Vec2 pt2 = points[at(last)];
        // With nothing between the ends to fit, each handle gets a third of the chord: from (0,0)
        // to (3,0) with tangents along the chord, the handles end at (1,0) and (2,0).
        const float d = pt1.distance(pt2) / 3.0f;
        addCurve(out, pt1, pt1 + withLength(tan1, d), pt2 + withLength(tan2, d), pt2);
        return;
    }
    std::vector<float> u;
    chordLengthParameterize(points, u, first, last);
    // Errors are squared distances, so error = 4 accepts deviations below 2. Newton steps are
    // tried only while the miss is below this limit: 16 for error = 4. For error up to 1 the limit
    // equals error, so a first miss goes straight to the split.
    float maxError = std::max(error, error * error);
    bool parametersInOrder = true;
    int splitIndex = first + (last - first) / 2;
    std::vector<Vec2> curve;
    for (int pass = 0; pass <= 4; ++pass) {
        generateBezier(points, curve, first, last, u, tan1, tan2);
        const std::pair<float, int> max = findMaxError(points, first, last, curve, u);
        // Parameters out of order would mean the curve visits the points in a different sequence,
        // so a small error alone is not enough.
        if (max.first < error && parametersInOrder) {
            addCurve(out, curve[0], curve[1], curve[2], curve[3]);
            return;
        }
        splitIndex = max.second;
        if (max.first >= maxError) {
            break;
        }
        parametersInOrder = reparameterize(points, first, last, curve, u);
        // The next pass has to beat this error, otherwise the loop stops and the run is split.
        maxError = max.first;
    }
    // Points from the next neighbour back to the previous one, so it leads into the left half; its
    // negation leads into the right half. The two curves then share a tangent line at the joint.
    // Both neighbours exist because the split index is strictly inside the run.
    const Vec2 tanCenter = points[at(splitIndex - 1)] - points[at(splitIndex + 1)];
    fitCubic(points, out, error, first, splitIndex, tan1, tanCenter);
    fitCubic(points, out, error, splitIndex, last, tanCenter.negate(), tan2);
}

// p0 is not stored because it is already the last point in out.
void Path::addCurve(std::vector<Vec2>& out, Vec2 /*p0*/, Vec2 c1, Vec2 c2, Vec2 p3) {
    out.push_back(c1);
    out.push_back(c2);
    out.push_back(p3);
}

// Assigns each point its share of the travelled distance: (0,0), (3,0), (3,1) give 0, 0.75, 1. The
// total must not be zero, which holds when neighbouring points differ.
void Path::chordLengthParameterize(std::vector<Vec2>& points, std::vector<float>& u, int first, int last) {
    const int count = last - first + 1;
    u.assign(at(count), 0.0f);
    for (int k = 1; k < count; ++k) {
        u[at(k)] = u[at(k - 1)] + points[at(first + k)].distance(points[at(first + k - 1)]);
    }
    const float total = u[at(count - 1)];
    for (int k = 1; k < count; ++k) {
        u[at(k)] /= total;
    }
}

// Keeps the end points and tangent directions fixed and solves a least-squares problem for the two
// handle lengths, alpha1 and alpha2.
void Path::generateBezier(std::vector<Vec2>& points, std::vector<Vec2>& curve, int first, int last,
                          const std::vector<float>& u, Vec2 tan1, Vec2 tan2) {
    const float epsilon = 1e-6f;
    const Vec2 pt1 = points[at(first)];
    const Vec2 pt2 = points[at(last)];
    float c00 = 0.0f;
    float c01 = 0.0f;
    float c11 = 0.0f;
    float x0 = 0.0f;
    float x1 = 0.0f;
    for (int i = 0; i <= last - first; ++i) {
        const float t = u[at(i)];
        const float s = 1.0f - t;
        const float b = 3.0f * t * s;
        const float b0 = s * s * s;
        const float b1 = b * s;
        const float b2 = b * t;
        const float b3 = t * t * t;
        // a1 and a2 are what handles of length 1 would contribute at this parameter.
        const Vec2 a1 = withLength(tan1, b1);
        const Vec2 a2 = withLength(tan2, b2);
        // The part of the point that the handles must explain: the inner control points are the
        // ends plus a handle, so b1 counts towards pt1 and b2 towards pt2.
        const Vec2 tmp = points[at(first + i)] - pt1 * (b0 + b1) - pt2 * (b2 + b3);
        c00 += a1.dot(a1);
        c01 += a1.dot(a2);
        c11 += a2.dot(a2);
        x0 += a1.dot(tmp);
        x1 += a2.dot(tmp);
    }
    const float det = c00 * c11 - c01 * c01;
    float alpha1 = 0.0f;
    float alpha2 = 0.0f;
    // Cramer's rule for the 2x2 system. The determinant vanishes, for example, with one interior
    // point and parallel tangents; then a single length is used for both handles.
    if (std::fabs(det) > epsilon) {
        alpha1 = (x0 * c11 - x1 * c01) / det;
        alpha2 = (c00 * x1 - c01 * x0) / det;
    } else {
        const float c0 = c00 + c01;
        const float c1 = c01 + c11;
        if (std::fabs(c0) > epsilon) {
            alpha1 = alpha2 = x0 / c0;
        } else if (std::fabs(c1) > epsilon) {
            alpha1 = alpha2 = x1 / c1;
        }
    }
    const float segLength = pt1.distance(pt2);
    Vec2 handle1;
    Vec2 handle2;
    // A negative or tiny length would fold the curve back or collapse a handle, so both use a
    // third of the chord instead.
    if (alpha1 < epsilon * segLength || alpha2 < epsilon * segLength) {
        handle1 = withLength(tan1, segLength / 3.0f);
        handle2 = withLength(tan2, segLength / 3.0f);
    } else {
        const Vec2 line = pt2 - pt1;
        handle1 = withLength(tan1, alpha1);
        handle2 = withLength(tan2, alpha2);
        // Tests whether the handles together reach further along the chord than its length. On a
        // chord of 3, two handles of 2 along it give 6 + 6 = 12 > 9, so they are reset to 1 each.
        if (handle1.dot(line) - handle2.dot(line) > segLength * segLength) {
            handle1 = withLength(tan1, segLength / 3.0f);
            handle2 = withLength(tan2, segLength / 3.0f);
        }
    }
    curve.assign({pt1, pt1 + handle1, pt2 + handle2, pt2});
}

std::pair<float, int> Path::findMaxError(std::vector<Vec2>& points, int first, int last,
                                         const std::vector<Vec2>& curve, const std::vector<float>& u) {
    // Stays strictly inside the run even when no distance compares (NaN).
    int index = first + (last - first) / 2;
    float maxDist = 0.0f;
    // The end points are skipped because the curve passes through them.
    for (int i = first + 1; i < last; ++i) {
        const Vec2 v = evaluate(3, curve, u[at(i - first)]) - points[at(i)];
        const float dist = v.x * v.x + v.y * v.y;
        // With >= a tie goes to the later point.
        if (dist >= maxDist) {
            maxDist = dist;
            index = i;
        }
    }
    return std::make_pair(maxDist, index);
}

bool Path::reparameterize(std::vector<Vec2>& points, int first, int last, const std::vector<Vec2>& curve,
                          std::vector<float>& u) {
    for (int i = first; i <= last; ++i) {
        u[at(i - first)] = findRoot(curve, points[at(i)], u[at(i - first)]);
    }
    // The new values stay in u even when this fails; fitCubic() still refits with them but will
    // not accept a curve on that pass.
    for (size_t k = 1; k < u.size(); ++k) {
        if (u[k] <= u[k - 1]) {
            return false;
        }
    }
    return true;
}

// De Casteljau's scheme: neighbouring points are blended until one remains, for which
// controlPoints needs degree + 1 entries. Values 0 and 10 at t = 0.3 blend to 3. The copy is
// needed because the blending overwrites its input.
Vec2 Path::evaluate(int degree, const std::vector<Vec2>& controlPoints, float t) {
    std::vector<Vec2> tmp(controlPoints);
    for (int i = 1; i <= degree; ++i) {
        for (int j = 0; j <= degree - i; ++j) {
            tmp[at(j)] = tmp[at(j)] * (1.0f - t) + tmp[at(j + 1)] * t;
        }
    }
    return tmp[0];
}

// One Newton step on (Q(u) - point) · Q'(u), which is zero where the line to the point is
// perpendicular to the curve. d1 and d2 hold the control points of the first and second
// derivative. The result is not clamped to [0, 1].
float Path::findRoot(const std::vector<Vec2>& curve, Vec2 point, float u) {
    std::vector<Vec2> d1(3);
    std::vector<Vec2> d2(2);
    for (size_t i = 0; i < 3; ++i) {
        d1[i] = (curve[i + 1] - curve[i]) * 3.0f;
    }
    for (size_t i = 0; i < 2; ++i) {
        d2[i] = (d1[i + 1] - d1[i]) * 2.0f;
    }
    const Vec2 q = evaluate(3, curve, u);
    const Vec2 q1 = evaluate(2, d1, u);
    const Vec2 q2 = evaluate(1, d2, u);
    const Vec2 diff = q - point;
    const float df = q1.dot(q1) + diff.dot(q2);
    // A slope near zero would throw the step far away, so the parameter is kept.
    if (std::fabs(df) < 1e-6f) {
        return u;
    }
    return u - diff.dot(q1) / df;
}

} // namespace Core
} // namespace Orvane
