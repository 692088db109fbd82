#pragma once

#include <array>
#include <functional>
#include <vector>

#include "postprocess/QZGeometry.h"

// A host's vector path: a list of elements (move, line, quadratic curve,
// cubic curve, close) with their points, in double precision. Hosts hand
// these in for keyframe easing curves and speed curves; shapes hand them
// out, one per sub-path.
class QZBezierPath {
public:
    // The element kinds, numbered as hosts' path walkers number them.
    enum ElementType : int {
        MoveToPoint = 0,
        AddLineToPoint = 1,
        AddQuadCurveToPoint = 2,
        AddCurveToPoint = 3,
        CloseSubpath = 4,
    };

    // Points in use: move and line p[0]; quadratic p[0] control, p[1] end;
    // cubic p[0] control 1, p[1] control 2, p[2] end; close none.
    struct Element {
        ElementType type = MoveToPoint;
        std::array<QZPoint, 3> points{};
        // Compares the points in use only.
        bool operator==(const Element& other) const;
        bool operator!=(const Element& other) const { return !(*this == other); }
    };

    void moveToPoint(const QZPoint& point);
    void addLineToPoint(const QZPoint& point);
    void addQuadCurveToPoint(const QZPoint& end, const QZPoint& control);
    void addCurveToPoint(const QZPoint& end, const QZPoint& control1, const QZPoint& control2);
    void closePath();
    void removeAllPoints() { mElements.clear(); }

    bool isEmpty() const { return mElements.empty(); }
    const std::vector<Element>& elements() const { return mElements; }
    // Calls `visit` with each element in order.
    void apply(const std::function<void(const Element&)>& visit) const;

    bool operator==(const QZBezierPath& other) const { return mElements == other.mElements; }
    bool operator!=(const QZBezierPath& other) const { return !(*this == other); }

    // How many points an element of `type` carries.
    static int pointCount(ElementType type);

private:
    std::vector<Element> mElements;
};
