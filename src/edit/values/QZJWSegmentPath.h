// One open or closed run of straight and cubic segments, the edit
// interface's path: vertices with in- and out-tangents relative to them.
#pragma once

#include <cstddef>
#include <vector>

#include "edit/values/QZJWTypes.h"

namespace QZEdit {

class QZJWSegmentPath {
public:
    QZJWSegmentPath() = default;
    QZJWSegmentPath(const QZJWSegmentPath&) = default;
    QZJWSegmentPath& operator=(const QZJWSegmentPath&) = default;
    QZJWSegmentPath& operator=(QZJWSegmentPath&&) = default;

    bool empty() const { return mVertices.empty(); }
    void clear();
    // Starts over at (x, y), open.
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    // Quadratic curve through (cx, cy), appended as the equal cubic.
    void bezierTo(float cx, float cy, float x, float y);
    void bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void closePath(bool closed) { mClosed = closed; }
    bool isClosed() const { return mClosed; }

    // Whether the segment from vertex i to i + 1 is a curve.
    bool isBezierCurve(size_t i) const;
    // out[i] and in[i + 1], relative to their vertices.
    QZJWVec2 controlPoint1(size_t i) const;
    QZJWVec2 controlPoint2(size_t i) const;

    void applyTransform(const QZJWAffine& affine);
    void scale(float sx, float sy);
    void translate(float tx, float ty);
    void rotate(float degrees);

    const std::vector<QZJWVec2>& vertices() const { return mVertices; }
    const std::vector<QZJWVec2>& inTangents() const { return mInTangents; }
    const std::vector<QZJWVec2>& outTangents() const { return mOutTangents; }

private:
    std::vector<QZJWVec2> mVertices;
    std::vector<QZJWVec2> mInTangents;
    std::vector<QZJWVec2> mOutTangents;
    bool mClosed = false;
};

// A tangent component counts as zero up to this magnitude.
constexpr float kQZTangentEpsilon = 1e-6f;
bool QZIsZeroTangent(const QZJWVec2& t);
QZJWVec2 QZTransformPoint(const QZJWAffine& m, const QZJWVec2& p);

} // namespace QZEdit
