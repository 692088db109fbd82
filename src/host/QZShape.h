#pragma once

#include <memory>
#include <vector>

#include "host/QZBezierPath.h"
#include "postprocess/QZGeometry.h"

namespace QZEdit {
class QZJWSegmentPath;
class QZJWShape;
} // namespace QZEdit

// A vector shape a host builds for the edit, such as a media track's mask:
// sub-paths drawn with pen operations and ready-made figures, then moved as
// a whole. Unlike the other wrappers it owns its engine shape; coordinates
// are narrowed to single precision there.
class QZShape {
public:
    // An empty shape.
    QZShape();
    // A deep copy of `shape`.
    explicit QZShape(const QZEdit::QZJWShape& shape);
    ~QZShape();

    QZShape(const QZShape&) = delete;
    QZShape& operator=(const QZShape&) = delete;

    // A new empty shape.
    static std::shared_ptr<QZShape> create();
    // For the host layer's own classes: a copy of `shape`; null for null.
    static std::shared_ptr<QZShape> shapeWith(const QZEdit::QZJWShape* shape);

    void clear();
    // Starts a new sub-path.
    void moveTo(const QZPoint& point);
    // Lines and curves extend the current sub-path; without one they are
    // ignored.
    void lineTo(const QZPoint& point);
    void bezierTo(const QZPoint& point, const QZPoint& control1, const QZPoint& control2);
    void quadTo(const QZPoint& point, const QZPoint& control);
    void closePath();
    void rect(const QZRect& rect);
    void roundRect(const QZRect& rect, double corner);
    void ellipse(const QZPoint& centre, double radiusX, double radiusY);
    void circle(const QZPoint& centre, double radius);
    // Degrees about the origin.
    void rotate(double degrees);
    void translate(const QZPoint& delta);
    void scale(const QZSize& factors);
    void transform(const QZAffineTransform& transform);

    // One path per sub-path, in order.
    std::vector<QZBezierPath> getPaths() const;
    // The box around every sub-path, control points bounded by their curves;
    // a zero rectangle without sub-paths.
    QZRect getBbox() const;

    // For the host layer's own classes: the owned engine shape.
    QZEdit::QZJWShape* getShape() { return mShape.get(); }
    const QZEdit::QZJWShape* getShape() const { return mShape.get(); }

    // A host path as the engine's single sub-path; a second move starts it
    // anew.
    static QZEdit::QZJWSegmentPath convertUIPathToJWPath(const QZBezierPath& path);
    // The engine's path as a host path: a move, then a line or a cubic curve
    // per segment, then a close when the path is closed (the closing segment
    // is straight). Empty for an empty path.
    static QZBezierPath convertJWPathToUIPath(const QZEdit::QZJWSegmentPath& path);

private:
    std::unique_ptr<QZEdit::QZJWShape> mShape;
};
