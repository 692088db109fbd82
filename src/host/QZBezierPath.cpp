/*
 * Keeps a path as a flat list to which each add call appends one element, without checking the
 * order. Equality relies on pointCount to know which of the three slots count.
 */
#include "host/QZBezierPath.h"

bool QZBezierPath::Element::operator==(const Element& other) const {
    if (type != other.type) {
        return false;
    }
    // Two quadratic curves compare slots 0 and 1 and ignore slot 2.
    for (int i = 0; i < pointCount(type); ++i) {
        if (points[i] != other.points[i]) {
            return false;
        }
    }
    return true;
}

int QZBezierPath::pointCount(ElementType type) {
    switch (type) {
    case MoveToPoint:
    case AddLineToPoint:
        return 1;
    case AddQuadCurveToPoint:
        return 2;
    case AddCurveToPoint:
        return 3;
    // CloseSubpath lands here, so two closes are equal on type alone.
    default:
        return 0;
    }
}

void QZBezierPath::moveToPoint(const QZPoint& point) {
    mElements.push_back(Element{MoveToPoint, {point, QZPoint(), QZPoint()}});
}

void QZBezierPath::addLineToPoint(const QZPoint& point) {
    mElements.push_back(Element{AddLineToPoint, {point, QZPoint(), QZPoint()}});
}

void QZBezierPath::addQuadCurveToPoint(const QZPoint& end, const QZPoint& control) {
    // The end comes first as an argument but is stored last, after its control point.
    mElements.push_back(Element{AddQuadCurveToPoint, {control, end, QZPoint()}});
}

void QZBezierPath::addCurveToPoint(const QZPoint& end, const QZPoint& control1, const QZPoint& control2) {
    mElements.push_back(Element{AddCurveToPoint, {control1, control2, end}});
}

void QZBezierPath::closePath() {
    mElements.push_back(Element{CloseSubpath, {}});
}

void QZBezierPath::apply(const std::function<void(const Element&)>& visit) const {
    // `visit` must not add to or clear this path, which would invalidate the loop's iterators.
    for (const Element& element : mElements) {
        visit(element);
    }
}
