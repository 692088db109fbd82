/*
 * Builds and transforms a path held as three parallel arrays: vertices, in-tangents and
 * out-tangents. The arrays grow and clear together, so one index names a vertex and both its
 * tangents. A path begins with moveTo; segments appended to an empty path are dropped. Segment i
 * is shaped by the out-tangent of vertex i and the in-tangent of the next vertex.
 */
#include "edit/values/QZJWSegmentPath.h"

#include <cmath>

namespace QZEdit {

bool QZIsZeroTangent(const QZJWVec2& t) {
    return std::fabs(t.x) <= kQZTangentEpsilon && std::fabs(t.y) <= kQZTangentEpsilon;
}

QZJWVec2 QZTransformPoint(const QZJWAffine& m, const QZJWVec2& p) {
    return {m.a * p.x + m.c * p.y + m.tx, m.b * p.x + m.d * p.y + m.ty};
}

// Also reopens the path, so closePath(true) has to come after moveTo.
void QZJWSegmentPath::clear() {
    mVertices.clear();
    mInTangents.clear();
    mOutTangents.clear();
    mClosed = false;
}

void QZJWSegmentPath::moveTo(float x, float y) {
    clear();
    mVertices.push_back({x, y});
    mInTangents.push_back({});
    mOutTangents.push_back({});
}

void QZJWSegmentPath::lineTo(float x, float y) {
    if (empty()) {
        return;
    }
    mVertices.push_back({x, y});
    mInTangents.push_back({});
    mOutTangents.push_back({});
}

void QZJWSegmentPath::bezierTo(float cx, float cy, float x, float y) {
    if (empty()) {
        return;
    }
    // Degree elevation: the cubic's controls lie 2/3 of the way to the
    // quadratic's control from each end.
    constexpr float k = 0.6666667f;
    // From (0, 0) with control (3, 3) to (6, 0), the cubic's controls become (2, 2) and (4, 2).
    const QZJWVec2 p = mVertices.back();
    bezierTo(p.x + k * (cx - p.x), p.y + k * (cy - p.y), x + k * (cx - x), y + k * (cy - y), x, y);
}

void QZJWSegmentPath::bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    if (empty()) {
        return;
    }
    const QZJWVec2 last = mVertices.back();
    // The curve's start belongs to the vertex already stored, so its out-tangent is rewritten; the
    // new vertex keeps a zero one, which leaves a following lineTo straight.
    mOutTangents.back() = {c1x - last.x, c1y - last.y};
    mVertices.push_back({x, y});
    mInTangents.push_back({c2x - x, c2y - y});
    mOutTangents.push_back({});
}

bool QZJWSegmentPath::isBezierCurve(size_t i) const {
    // The last vertex starts no segment here, even when the path is closed.
    if (i + 1 >= mVertices.size()) {
        return false;
    }
    return !QZIsZeroTangent(mOutTangents[i]) || !QZIsZeroTangent(mInTangents[i + 1]);
}

QZJWVec2 QZJWSegmentPath::controlPoint1(size_t i) const {
    return i + 1 < mVertices.size() ? mOutTangents[i] : QZJWVec2{};
}

QZJWVec2 QZJWSegmentPath::controlPoint2(size_t i) const {
    return i + 1 < mVertices.size() ? mInTangents[i + 1] : QZJWVec2{};
}

void QZJWSegmentPath::applyTransform(const QZJWAffine& affine) {
    for (size_t i = 0; i < mVertices.size(); ++i) {
        // The old position is kept because both tangent ends are measured from it.
        const QZJWVec2 v = mVertices[i];
        const QZJWVec2 mapped = QZTransformPoint(affine, v);
        // A tangent maps as the difference of its mapped end and the mapped
        // vertex, so it follows any affine; zero tangents stay zero.
        for (QZJWVec2* t : {&mInTangents[i], &mOutTangents[i]}) {
            // Near-zero tangents are left unscaled, so enlarging the path cannot turn a straight
            // segment into a curve.
            if (!QZIsZeroTangent(*t)) {
                const QZJWVec2 end = QZTransformPoint(affine, {v.x + t->x, v.y + t->y});
                *t = {end.x - mapped.x, end.y - mapped.y};
            }
        }
        mVertices[i] = mapped;
    }
}

// Scales about the origin, so a path away from it also moves.
void QZJWSegmentPath::scale(float sx, float sy) {
    applyTransform({sx, 0.0f, 0.0f, sy, 0.0f, 0.0f});
}

void QZJWSegmentPath::translate(float tx, float ty) {
    applyTransform({1.0f, 0.0f, 0.0f, 1.0f, tx, ty});
}

void QZJWSegmentPath::rotate(float degrees) {
    const float w = degrees * 0.017453292f;
    const float c = std::cos(w);
    const float s = std::sin(w);
    applyTransform({c, s, -s, c, 0.0f, 0.0f});
}

} // namespace QZEdit
