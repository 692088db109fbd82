// A list of segment paths built with pen operations and ready-made figures.
#pragma once

#include <memory>
#include <vector>

#include "edit/values/QZJWSegmentPath.h"

namespace QZEdit {

class QZJWShape {
public:
    QZJWShape();
    QZJWShape(const QZJWShape& other);
    QZJWShape& operator=(const QZJWShape& other);
    ~QZJWShape();

    void clear();
    // Starts a new path, which later line and curve operations extend.
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void bezierTo(float cx, float cy, float x, float y);
    void bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    // Closes the current path when it has more than one vertex.
    void closePath();

    void rect(float x, float y, float w, float h);
    void roundRect(float x, float y, float w, float h, float r);
    void ellipse(float cx, float cy, float rx, float ry);
    void circle(float cx, float cy, float r) { ellipse(cx, cy, r, r); }

    void applyTransform(const QZJWAffine& affine);
    void scale(float sx, float sy);
    void translate(float tx, float ty);
    void rotate(float degrees);

    // The shape's own paths, valid until it is cleared, assigned or destroyed.
    std::vector<QZJWSegmentPath*> segments() const;

private:
    struct QZShapeInternalData;
    void copyFrom(const QZJWShape& other);
    std::unique_ptr<QZShapeInternalData> mData;
};

} // namespace QZEdit
