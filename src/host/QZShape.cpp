/*
 * Builds an engine shape from host geometry and turns engine paths back into host ones. The
 * drawing and transform calls narrow their numbers and forward them to the one owned engine shape,
 * which getPaths and getBbox then read. The two static converters work without a shape object, so
 * the keyframe code also uses them for easing curves.
 */
#include "host/QZShape.h"

#include "edit/values/QZJWSegmentPath.h"
#include "edit/values/QZJWShape.h"
#include "edit/values/QZUtilTools.h"
#include "host/internal/QZEngineConvert.h"
#include "shape/Shape.h"

namespace {

// A float holds about seven significant digits, so 16777217 is stored as 16777216. The explicit
// cast marks the loss as intended.
float narrow(double value) {
    return static_cast<float>(value);
}

// Widening is exact, but it does not undo narrow: a host's 0.1 comes back as roughly 0.1000000015.
QZPoint widen(const Orvane::Core::Vec2& point) {
    return QZPoint{point.x, point.y};
}

// Draws an engine path's pen steps into a host path.
struct BezierPathPen {
    // Held by reference, so the path must outlive the pen. The pen has no base class;
    // DrawSegmentPath relies on the names and parameters of these methods.
    QZBezierPath& out;
    void moveTo(const Orvane::Core::Vec2& p) { out.moveToPoint(widen(p)); }
    void lineTo(const Orvane::Core::Vec2& p) { out.addLineToPoint(widen(p)); }
    void bezierTo(const Orvane::Core::Vec2& c1, const Orvane::Core::Vec2& c2, const Orvane::Core::Vec2& p) {
        // The host path takes the end point first, the engine's pen gets it last. All three are of
        // one type, so the compiler would not notice a wrong order.
        out.addCurveToPoint(widen(p), widen(c1), widen(c2));
    }
    void closePath() { out.closePath(); }
};

} // namespace

QZShape::QZShape() : mShape(new QZEdit::QZJWShape()) {}

QZShape::QZShape(const QZEdit::QZJWShape& shape) : mShape(new QZEdit::QZJWShape(shape)) {}

// Defined here because the header only forward-declares QZJWShape, and unique_ptr needs the
// complete type to delete it.
QZShape::~QZShape() = default;

std::shared_ptr<QZShape> QZShape::create() {
    return std::make_shared<QZShape>();
}

std::shared_ptr<QZShape> QZShape::shapeWith(const QZEdit::QZJWShape* shape) {
    return shape != nullptr ? std::make_shared<QZShape>(*shape) : nullptr;
}

void QZShape::clear() {
    mShape->clear();
}

void QZShape::moveTo(const QZPoint& point) {
    mShape->moveTo(narrow(point.x), narrow(point.y));
}

void QZShape::lineTo(const QZPoint& point) {
    mShape->lineTo(narrow(point.x), narrow(point.y));
}

void QZShape::bezierTo(const QZPoint& point, const QZPoint& control1, const QZPoint& control2) {
    // The end point moves from first to last: the engine takes both controls before it.
    mShape->bezierTo(narrow(control1.x), narrow(control1.y), narrow(control2.x), narrow(control2.y),
                     narrow(point.x), narrow(point.y));
}

void QZShape::quadTo(const QZPoint& point, const QZPoint& control) {
    // The overload with four numbers is the quadratic one: one control, then the end point.
    mShape->bezierTo(narrow(control.x), narrow(control.y), narrow(point.x), narrow(point.y));
}

void QZShape::closePath() {
    mShape->closePath();
}

void QZShape::rect(const QZRect& rect) {
    mShape->rect(narrow(rect.origin.x), narrow(rect.origin.y), narrow(rect.size.width),
                 narrow(rect.size.height));
}

void QZShape::roundRect(const QZRect& rect, double corner) {
    mShape->roundRect(narrow(rect.origin.x), narrow(rect.origin.y), narrow(rect.size.width),
                      narrow(rect.size.height), narrow(corner));
}

void QZShape::ellipse(const QZPoint& centre, double radiusX, double radiusY) {
    mShape->ellipse(narrow(centre.x), narrow(centre.y), narrow(radiusX), narrow(radiusY));
}

void QZShape::circle(const QZPoint& centre, double radius) {
    mShape->circle(narrow(centre.x), narrow(centre.y), narrow(radius));
}

void QZShape::rotate(double degrees) {
    mShape->rotate(narrow(degrees));
}

void QZShape::translate(const QZPoint& delta) {
    mShape->translate(narrow(delta.x), narrow(delta.y));
}

void QZShape::scale(const QZSize& factors) {
    mShape->scale(narrow(factors.width), narrow(factors.height));
}

void QZShape::transform(const QZAffineTransform& transform) {
    mShape->applyTransform(toEngineAffine(transform));
}

std::vector<QZBezierPath> QZShape::getPaths() const {
    std::vector<QZBezierPath> paths;
    for (const QZEdit::QZJWSegmentPath* segment : mShape->segments()) {
        paths.push_back(convertJWPathToUIPath(*segment));
    }
    return paths;
}

QZRect QZShape::getBbox() const {
    // The conversion returns a raw pointer that this method owns; the unique_ptr frees it on
    // either return.
    std::unique_ptr<Orvane::Core::Shape> shape(QZEdit::QZUtilTools::ConvertQZShapeToJwShape(*mShape));
    if (shape == nullptr) {
        return QZRect();
    }
    const Orvane::Core::Rect box = shape->getBbox();
    return QZRect::make(box.x, box.y, box.z, box.w);
}

QZEdit::QZJWSegmentPath QZShape::convertUIPathToJWPath(const QZBezierPath& path) {
    QZEdit::QZJWSegmentPath segment;
    // The steps are replayed in order into one segment. The element type says how many points may
    // be read: one for a move or line, two for a quadratic curve, three for a cubic one, none for
    // a close. The end point is the last of them, as the engine's bezierTo expects.
    path.apply([&segment](const QZBezierPath::Element& element) {
        const auto& p = element.points;
        switch (element.type) {
        case QZBezierPath::MoveToPoint:
            segment.moveTo(narrow(p[0].x), narrow(p[0].y));
            break;
        case QZBezierPath::AddLineToPoint:
            segment.lineTo(narrow(p[0].x), narrow(p[0].y));
            break;
        case QZBezierPath::AddQuadCurveToPoint:
            segment.bezierTo(narrow(p[0].x), narrow(p[0].y), narrow(p[1].x), narrow(p[1].y));
            break;
        case QZBezierPath::AddCurveToPoint:
            segment.bezierTo(narrow(p[0].x), narrow(p[0].y), narrow(p[1].x), narrow(p[1].y), narrow(p[2].x),
                             narrow(p[2].y));
            break;
        case QZBezierPath::CloseSubpath:
            segment.closePath(true);
            break;
        }
    });
    return segment;
}

QZBezierPath QZShape::convertJWPathToUIPath(const QZEdit::QZJWSegmentPath& path) {
    QZBezierPath out;
    if (!path.vertices().empty()) {
        BezierPathPen pen{out};
        QZEdit::QZUtilTools::DrawSegmentPath(path, pen);
    }
    return out;
}
