/*
 * Implements a straight segment: evaluation, cutting, projection, hit tests and intersection. The
 * bounding box and length are computed lazily by cache(), and readers reach them through getBbox()
 * and length(), which refresh them first. The public transforming methods change the points and
 * then mark the segment dirty, while the *Points() helpers leave the flag alone, so anyone calling
 * those directly has to mark it. Cutting returns newly allocated segments that the caller owns and
 * records which part of the source's parameter range they cover.
 */
#include "shape/Line.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/Assert.h"
#include "shape/Bezier.h"

namespace Orvane {
namespace Core {

namespace {

float smoothstep(float c) {
    return c * c * (3.0f - 2.0f * c);
}

float clamp01(float v) {
    return std::min(1.0f, std::max(0.0f, v));
}

} // namespace

Line::Line() = default;

Line::Line(float x1, float y1, float x2, float y2) : mPoints{Vec2(x1, y1), Vec2(x2, y2)} {}

Line::Line(const Vec2& start, const Vec2& end) : mPoints{start, end} {}

Line::Line(const std::vector<Vec2>& points) {
    // Extra points are ignored, and a shorter list is accepted as it is.
    mPoints.assign(points.begin(), points.begin() + std::min<size_t>(2, points.size()));
}

Vec2 Line::startPoint() const {
    return mPoints.empty() ? Vec2() : mPoints.front();
}

Vec2 Line::lastPoint() const {
    return mPoints.empty() ? Vec2() : mPoints.back();
}

void Line::cache() {
    const Vec2 p0 = startPoint();
    const Vec2 p1 = lastPoint();
    const float minX = std::min(p0.x, p1.x);
    const float minY = std::min(p0.y, p1.y);
    // The rectangle holds the corner, width and height, so a horizontal or vertical segment has a
    // zero extent on one side.
    mBbox = Rect(minX, minY, std::max(p0.x, p1.x) - minX, std::max(p0.y, p1.y) - minY);
    mLength = p0.distance(p1);
}

Rect Line::getBbox() {
    updateCache();
    return mBbox;
}

Vec2 Line::get(float t) const {
    // The ends are returned exactly, without rounding from the blend, so pieces cut at 0 or 1
    // still meet the original points.
    if (t == 0.0f) {
        return startPoint();
    }
    if (t == 1.0f) {
        return lastPoint();
    }
    const Vec2 p0 = startPoint();
    const Vec2 p1 = lastPoint();
    return Vec2((1.0f - t) * p0.x + t * p1.x, (1.0f - t) * p0.y + t * p1.y);
}

// The index is not checked, so it must be below the number of stored points.
Vec2 Line::point(int index) const {
    return mPoints[static_cast<size_t>(index)];
}

Line* Line::duplicate() const {
    Line* copy = new Line();
    copy->mPoints = mPoints;
    copy->mOrder = mOrder;
    copy->mT1 = mT1;
    copy->mT2 = mT2;
    copy->mBbox = mBbox;
    copy->mLength = mLength;
    // The dirty flag is copied along with the cached values, so the copy trusts them only if the
    // source did.
    copy->mDirty = mDirty;
    return copy;
}

// A point is on the segment when the detour through it is barely longer than the segment. From
// (0,0) to (10,0) with error 0.01 the slack is 0.1: (5,0.5) makes a detour of about 10.05 and
// passes, (5,1) makes about 10.2 and fails. The slack is therefore not a sideways distance.
bool Line::on(const Vec2& p, float* t, float error) {
    const float d0 = p.distance(startPoint());
    const float d1 = p.distance(lastPoint());
    const float len = length();
    if (std::fabs(d0 + d1 - len) < std::sqrt(error)) {
        if (t != nullptr) {
            // A zero-length segment answers its start instead of 0/0.
            *t = len > 0.0f ? d0 / len : 0.0f;
        }
        return true;
    }
    return false;
}

// The parameter is not clamped, so the foot can lie beyond the ends. Projecting (15,3) onto (0,0)
// to (10,0) gives f = 150 / 100 = 1.5, the foot (15,0) and the distance 3.
Vec2 Line::project(const Vec2& p, float* t, float* distance) {
    const Vec2 p0 = startPoint();
    const Vec2 v = lastPoint() - p0;
    const Vec2 w = p - p0;
    const float vv = v.dot(v);
    // A zero-length segment projects everything onto its only point.
    const float f = vv > 0.0f ? v.dot(w) / vv : 0.0f;
    const Vec2 foot = v * f;
    if (t != nullptr) {
        *t = f;
    }
    if (distance != nullptr) {
        *distance = (w - foot).length();
    }
    return p0 + foot;
}

Vec2 Line::normal(float /*t*/) {
    const Vec2 d = lastPoint() - startPoint();
    const float len = d.length();
    if (len == 0.0f) {
        return Vec2();
    }
    // The direction turned by a quarter and scaled to unit length: (3,4) gives (-0.8,0.6).
    return Vec2(-d.y / len, d.x / len);
}

bool Line::overlaps(Line* other) {
    if (other == nullptr) {
        return false;
    }
    const Rect a = getBbox();
    const Rect b = other->getBbox();
    // In these rectangles z is the width and w the height. The comparisons are strict, so boxes
    // that only touch do not overlap, nor do two horizontal segments at the same y.
    return b.x + b.z > a.x && b.y + b.w > a.y && b.x < a.x + a.z && b.y < a.y + a.w;
}

float Line::length() {
    updateCache();
    return mLength;
}

// Both halves use the same computed point, so no gap opens between them. mapT() expresses the cut
// in the range this segment itself covers, which keeps repeated cuts traceable to the source.
LinePair Line::split(float t) {
    const Vec2 m = get(t);
    LinePair pair;
    pair.left = new Line(startPoint(), m);
    pair.right = new Line(m, lastPoint());
    pair.left->setT1(mT1);
    pair.left->setT2(mapT(t));
    pair.right->setT1(mapT(t));
    pair.right->setT2(mT2);
    return pair;
}

// Cuts off the part before t1, then the part after t2. Returns null for a range that is empty,
// reversed or outside 0 to 1.
Line* Line::subline(float t1, float t2) {
    if (!QZ_ASSERT(t1 >= 0.f && t1 < t2 && t2 <= 1.f)) {
        return nullptr;
    }
    // The part from t1 on, when this is cut there.
    std::unique_ptr<Line> rest;
    if (t1 != 0.0f) {
        rest = std::move(OwnedLinePair(split(t1)).right);
    }
    Line* right = rest != nullptr ? rest.get() : this;
    std::unique_ptr<Line> result;
    if (t2 == 1.0f) {
        result = rest != nullptr ? std::move(rest) : std::unique_ptr<Line>(duplicate());
    } else {
        // t2 has to be rescaled to the remaining part. For t1 = 0.25 and t2 = 0.75 the second cut
        // is at 0.5 / 0.75, about 0.667.
        result = std::move(OwnedLinePair(right->split((t2 - t1) / (1.0f - t1))).left);
    }
    // The last cut recorded its range relative to an intermediate piece, so the range is set again
    // from this segment.
    result->setT1(mapT(t1));
    result->setT2(mapT(t2));
    return result.release();
}

void Line::transformPoints(const Affine& m) {
    for (Vec2& p : mPoints) {
        p = Vec2(m.a * p.x + m.b * p.y + m.tx, m.c * p.x + m.d * p.y + m.ty);
    }
}

void Line::offsetPoints(const Vec2& v) {
    for (Vec2& p : mPoints) {
        p.add(v);
    }
}

void Line::rotatePoints(const Vec2& centre, float degrees) {
    for (Vec2& p : mPoints) {
        p.rotateAround(degrees, centre);
    }
}

void Line::scalePoints(float factor) {
    for (Vec2& p : mPoints) {
        p = Vec2(p.x * factor, p.y * factor);
    }
}

void Line::transform(Affine m) {
    transformPoints(m);
    markDirty();
}

void Line::offset(const Vec2& v) {
    if (v.isZero()) {
        return;
    }
    offsetPoints(v);
    markDirty();
}

void Line::rotate(const Vec2& centre, float degrees) {
    if (degrees == 0.0f) {
        return;
    }
    rotatePoints(centre, degrees);
    markDirty();
}

void Line::scale(float factor) {
    if (factor == 1.0f) {
        return;
    }
    scalePoints(factor);
    markDirty();
}

// Finds how far x lies between the ends and eases it with smoothstep. Values below the range give
// -1 and values above it give 2, both outside 0 to 1. Over x from 0 to 10, x = 2.5 gives 0.15625;
// with the ends swapped it gives 0.84375.
float Line::getTForX(float x, int /*precision*/) {
    const float a = startPoint().x;
    const float b = lastPoint().x;
    if (a <= b) {
        if (x < a) {
            return -1.0f;
        }
        if (x > b) {
            return 2.0f;
        }
        if (a == b) {
            // A vertical segment gives no parameter: not a number, which
            // every range test of a value-graph reader rejects.
            return std::numeric_limits<float>::quiet_NaN();
        }
        return smoothstep(clamp01((x - a) / (b - a)));
    }
    if (x < b) {
        return -1.0f;
    }
    if (x > a) {
        return 2.0f;
    }
    return 1.0f - smoothstep(clamp01((x - b) / (a - b)));
}

void Line::intersects(Line* other, std::vector<Vec2>& out) {
    if (other == nullptr) {
        return;
    }
    // The order is tested as well, so a Bezier of order 1 is handled as a straight line. Hits are
    // appended to out, and existing entries stay.
    if (other->getOrder() != 1 && other->isBezier()) {
        static_cast<Bezier*>(other)->lineCurveIntersects(startPoint(), lastPoint(), out);
        return;
    }
    Vec2 hit;
    if (lli4(startPoint(), lastPoint(), other->point(0), other->point(1), hit)) {
        out.push_back(hit);
    }
}

bool Line::isBezier() const {
    return false;
}

// Solves p1 + r * t = p3 + s * u with cross products and accepts a hit only within both segments,
// ends included. For (0,0) to (4,4) and (0,4) to (4,0), rxs is -32 and t and u are both 0.5,
// giving (2,2). Without a hit, out is left unchanged.
bool lli4(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Vec2& p4, Vec2& out) {
    const Vec2 r = p2 - p1;
    const Vec2 s = p4 - p3;
    const Vec2 q = p3 - p1;
    const float rxs = r.x * s.y - r.y * s.x;
    // Zero means parallel, collinear or zero-length segments. No single crossing can be computed,
    // so even overlapping collinear segments report none.
    if (rxs == 0.0f) {
        return false;
    }
    const float t = (q.x * s.y - q.y * s.x) / rxs;
    const float u = (q.x * r.y - q.y * r.x) / rxs;
    if (t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f) {
        out = p1 + r * t;
        return true;
    }
    return false;
}

} // namespace Core
} // namespace Orvane
