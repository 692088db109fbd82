/*
 * Stores one contour as an owned list of straight and cubic segments and answers measurements by
 * fraction of its total length. The building methods append segments that start at mLastPoint and
 * mark the path dirty. The length, box, point and split queries call updateCache() first, so that
 * cache() has filled the lengths and ratios that findSegment() walks. The first and last points
 * are stored apart from the segments, so an edit that moves or reverses the contour has to change
 * both. Splits and factories return new paths that the caller must delete.
 */
#include "shape/Path.h"

#include <algorithm>
#include <cmath>

#include "foundation/Assert.h"
#include "foundation/BorrowedPointers.h"
#include "shape/Bezier.h"

namespace Orvane {
namespace Core {

// Trapezoid term of the area sum, whose sign follows the direction of travel. For the corners
// (0,0), (2,0), (2,1), (0,1) only the edge (2,1) to (0,1) counts, giving (0 - 2) * (1 + 1) = -4,
// twice the area of 2 with a negative sign.
float sumPathPoint(const Vec2& a, const Vec2& b) {
    return (b.x - a.x) * (b.y + a.y);
}

Path::Path() {
    // moveTo() ignores a dirty path, so a new path has to start clean for its first moveTo() to
    // take effect.
    markDirty(false);
}

// Deep copy: each segment is duplicated, so the two paths share none. The cached lengths, ratios
// and box are not taken over; the copy is left dirty and rebuilds them on its first query.
Path::Path(const Path& other)
    : CacheableObject(),
      mClosed(other.mClosed),
      mLastPoint(other.mLastPoint),
      mDirection(other.mDirection),
      mFirstPoint(other.mFirstPoint) {
    mSegments.reserve(other.mSegments.size());
    for (const auto& segment : other.mSegments) {
        mSegments.emplace_back(segment->duplicate());
    }
    markDirty();
}

Path& Path::operator=(const Path& other) {
    if (this == &other) {
        return *this;
    }
    // The copies are finished before any member changes, so a throwing duplicate() leaves this
    // path as it was. After the swap the old segments are freed with the local vector, and
    // pointers obtained earlier from getSegments() dangle.
    std::vector<std::unique_ptr<Line>> copies;
    copies.reserve(other.mSegments.size());
    for (const auto& segment : other.mSegments) {
        copies.emplace_back(segment->duplicate());
    }
    mSegments.swap(copies);
    mFirstPoint = other.mFirstPoint;
    mLastPoint = other.mLastPoint;
    mClosed = other.mClosed;
    mDirection = other.mDirection;
    markDirty();
    return *this;
}

Path::~Path() = default;

std::vector<Line*> Path::getSegments() const {
    return borrowedPointers(mSegments);
}

Path* Path::duplicate() const {
    Path* copy = new Path(*this);
    // The copy constructor leaves the cache empty and the path dirty, so both are carried over by
    // hand. A duplicate of a clean path can then answer without measuring again.
    copy->mSegmentRatios = mSegmentRatios;
    copy->mSegmentLengths = mSegmentLengths;
    copy->mLength = mLength;
    copy->mBbox = mBbox;
    copy->markDirty(mDirty);
    return copy;
}

Path* Path::line(Vec2 a, Vec2 b) {
    Path* path = new Path();
    path->moveTo(a);
    path->lineTo(b);
    return path;
}

Path* Path::bezier(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3) {
    Path* path = new Path();
    path->moveTo(p0);
    path->bezierTo(c1, c2, p3);
    return path;
}

// r.z is the width and r.w the height. The fourth edge is added as a real segment, since
// closePath() adds none, so getLength() covers the full perimeter.
Path* Path::rect(Rect r) {
    Path* path = new Path();
    path->moveTo(Vec2(r.x, r.y));
    path->lineTo(Vec2(r.x + r.z, r.y));
    path->lineTo(Vec2(r.x + r.z, r.y + r.w));
    path->lineTo(Vec2(r.x, r.y + r.w));
    path->lineTo(Vec2(r.x, r.y));
    path->closePath();
    return path;
}

Path* Path::segmentCircle(Vec2 center, float radius, int count) {
    // The corner count is held within 3 to 100: a count of 1 gives a triangle, 500 gives 100
    // corners.
    const float n = std::min(100.0f, std::max(3.0f, static_cast<float>(count)));
    const int corners = static_cast<int>(n);
    const float step = 360.0f / static_cast<float>(corners);
    const Vec2 start(center.x, center.y - radius);
    Path* path = new Path();
    path->moveTo(start);
    // Corner i at i·step: summing the steps in floats can fall just short of
    // 360 and add a corner on top of the start.
    for (int i = 1; i < corners; ++i) {
        Vec2 corner = start;
        corner.rotateAround(step * static_cast<float>(i), center);
        path->lineTo(corner);
    }
    path->closePath();
    return path;
}

Path* Path::lineStrip(const std::vector<Vec2>& points) {
    Path* path = new Path();
    if (points.empty()) {
        return path;
    }
    // The end points are set directly because no moveTo() or lineTo() runs here. A single point
    // thus gives a path without segments whose getPointAt() returns that point.
    path->mFirstPoint = points.front();
    path->mLastPoint = points.back();
    for (size_t i = 1; i < points.size(); ++i) {
        path->mSegments.push_back(std::make_unique<Line>(points[i - 1], points[i]));
    }
    path->markDirty();
    return path;
}

void Path::appendSegment(std::unique_ptr<Line> segment) {
    mSegments.push_back(std::move(segment));
    markDirty();
}

void Path::moveTo(Vec2 p) {
    if (!mSegments.empty() || isDirty()) {
        return;
    }
    mFirstPoint = p;
    mLastPoint = p;
    // Marking the path dirty also makes a further moveTo() do nothing while the flag stays set.
    markDirty();
}

void Path::lineTo(Vec2 p) {
    appendSegment(std::make_unique<Line>(mLastPoint, p));
    mLastPoint = p;
}

void Path::bezierTo(Vec2 c1, Vec2 c2, Vec2 p) {
    appendSegment(std::make_unique<Bezier>(mLastPoint, c1, c2, p));
    mLastPoint = p;
}

// Raises the quadratic to an equivalent cubic by placing each control point two thirds of the way
// from its end to q. For s (0,0), q (3,3), p (6,0) the control points are (2,2) and (4,2).
void Path::quadTo(Vec2 q, Vec2 p) {
    const float k = 0.6666667f;
    const Vec2 s = mLastPoint;
    const Vec2 c1(s.x + k * (q.x - s.x), s.y + k * (q.y - s.y));
    const Vec2 c2(p.x + k * (q.x - p.x), p.y + k * (q.y - p.y));
    appendSegment(std::make_unique<Bezier>(s, c1, c2, p));
    mLastPoint = p;
}

void Path::closePath() {
    mClosed = true;
    markDirty();
}

float Path::getLength() {
    updateCache();
    return mLength;
}

Rect Path::getBbox() {
    updateCache();
    return mBbox;
}

void Path::cache() {
    const size_t count = mSegments.size();
    // The arrays only grow. After a longer path has been replaced by a shorter one, entries past
    // count are leftovers, which is why findSegment() is bounded by mSegments and not by these
    // arrays.
    if (mSegmentLengths.size() < count) {
        mSegmentLengths.resize(count);
    }
    if (mSegmentRatios.size() < count) {
        mSegmentRatios.resize(count);
    }
    mLength = 0.0f;
    if (count == 0) {
        return;
    }
    // Starting from the first segment's box, not from the old mBbox, keeps earlier extents out of
    // the union.
    mBbox = mSegments[0]->getBbox();
    mSegmentLengths[0] = mSegments[0]->length();
    mLength += mSegmentLengths[0];
    for (size_t i = 1; i < count; ++i) {
        mBbox = mBbox.unite(mSegments[i]->getBbox());
        mSegmentLengths[i] = mSegments[i]->length();
        mLength += mSegmentLengths[i];
    }
    // A path of zero (or unmeasurable) length has zero ratios, never 0/0.
    const bool measurable = mLength > 0.0f && std::isfinite(mLength);
    for (size_t k = 0; k < mSegmentLengths.size(); ++k) {
        // Lengths 1 and 3 give ratios 0.25 and 0.75.
        mSegmentRatios[k] = measurable ? mSegmentLengths[k] / mLength : 0.0f;
    }
}

// Adds up ratios until the running sum reaches t; the ratios must be current, so callers run
// updateCache() first. With ratios 0.25 and 0.75, t = 0.4 lands in segment 1 at (0.4 - 0.25) /
// 0.75 = 0.2. A t exactly on a joint, such as 0.25, belongs to the earlier segment with local 1.
// On -1, local is left untouched.
int Path::findSegment(float t, float* local) const {
    float sum = 0.0f;
    for (size_t i = 0; i < mSegments.size(); ++i) {
        const float ratio = mSegmentRatios[i];
        if (t <= sum + ratio) {
            *local = ratio > 0.0f ? (t - sum) / ratio : 0.0f;
            return static_cast<int>(i);
        }
        sum += ratio;
    }
    return -1;
}

Vec2 Path::getPointAt(float s) {
    updateCache();
    if (mSegments.empty()) {
        return mFirstPoint;
    }
    // With this argument order a NaN compares false in std::max and becomes 0.
    s = std::min(1.0f, std::max(0.0f, s));
    float local = 0.0f;
    const int i = findSegment(s, &local);
    // Rounding can leave the ratio sum just under 1, and a path of zero length has no ratio to
    // reach a positive s; both end at the last segment's end.
    if (i < 0) {
        return mSegments.back()->get(1.0f);
    }
    return mSegments[static_cast<size_t>(i)]->get(local);
}

bool Path::getYForX(float x, float* y, int precision) {
    updateCache();
    for (const auto& segment : mSegments) {
        const float t = segment->getTForX(x, precision);
        // getTForX() signals a miss with -1 or 2, which this range test rejects.
        if (t >= 0.0f && t <= 1.0f) {
            if (y != nullptr) {
                *y = segment->get(t).y;
            }
            return true;
        }
    }
    return false;
}

void Path::intersects(Path* other, std::vector<Vec2>* out) {
    if (other == nullptr || out == nullptr) {
        return;
    }
    updateCache();
    for (const auto& a : mSegments) {
        for (const auto& b : other->mSegments) {
            // Results are appended to whatever out already holds. Pairs involving a curve add
            // parameters instead of coordinates, so a mixed list cannot be read as points
            // throughout.
            a->intersects(b.get(), *out);
        }
    }
}

void Path::setDirection() {
    if (mSegments.empty()) {
        return;
    }
    float sum = 0.0f;
    for (const auto& segment : mSegments) {
        // Only the chord of each segment enters the sum, so the bulge of a curve has no influence
        // on the direction.
        sum += sumPathPoint(segment->startPoint(), segment->lastPoint());
    }
    const Vec2 firstStart = mSegments.front()->startPoint();
    const Vec2 lastEnd = mSegments.back()->lastPoint();
    if (!firstStart.equal(lastEnd, 1e-6f)) {
        sum += sumPathPoint(lastEnd, firstStart);
    }
    // The corner order used by rect() gives a negative sum for positive sizes and so yields the
    // hole direction; a zero sum does too.
    mDirection = sum <= 0.0f ? Path2DirectionHole : Path2DirectionSolid;
}

void Path::reversePath() {
    std::reverse(mSegments.begin(), mSegments.end());
    for (const auto& segment : mSegments) {
        std::reverse(segment->getPoints().begin(), segment->getPoints().end());
    }
    std::swap(mFirstPoint, mLastPoint);
    // The points were reversed through getPoints(), which does not mark the segments dirty, so
    // they are marked here along with the path. mDirection keeps its value until setDirection() is
    // called.
    markPathDirty();
}

void Path::transform(const Affine& m) {
    for (const auto& segment : mSegments) {
        segment->transform(m);
    }
    // The stored end points are separate copies; if they stayed behind, the next lineTo() would
    // start from the old position.
    m.transform(mFirstPoint);
    m.transform(mLastPoint);
    markDirty();
}

void Path::offset(Vec2 d) {
    mFirstPoint.add(d);
    for (const auto& segment : mSegments) {
        segment->offset(d);
    }
    mLastPoint.add(d);
    markDirty();
}

void Path::rotate(Vec2 center, float degrees) {
    mFirstPoint.rotateAround(degrees, center);
    for (const auto& segment : mSegments) {
        segment->rotate(center, degrees);
    }
    mLastPoint.rotateAround(degrees, center);
    markDirty();
}

void Path::scale(float f) {
    mFirstPoint = mFirstPoint * f;
    for (const auto& segment : mSegments) {
        segment->scale(f);
    }
    mLastPoint = mLastPoint * f;
    markDirty();
}

std::pair<Path*, Path*> Path::split(float t) {
    updateCache();
    // Tested before the clamp, which would otherwise turn NaN into 0 and hand back a full second
    // part.
    if (std::isnan(t)) {
        return std::make_pair(new Path(), new Path());
    }
    t = std::min(1.0f, std::max(0.0f, t));
    // A cut this close to an end would leave a sliver, so one side is an empty path and the other
    // a full duplicate, closed flag included. Parts from a real cut stay open.
    if (t <= 1e-6f) {
        return std::make_pair(new Path(), duplicate());
    }
    if (1.0f - t <= 1e-6f) {
        return std::make_pair(duplicate(), new Path());
    }
    Path* first = new Path();
    Path* second = new Path();
    first->mDirection = mDirection;
    second->mDirection = mDirection;
    first->mFirstPoint = mFirstPoint;

    float u = 0.0f;
    const int found = findSegment(t, &u);
    // No segment reaches t, so everything goes to the first part and the second is an empty path
    // sitting at the last point.
    if (found < 0) {
        for (const auto& segment : mSegments) {
            first->appendSegment(std::unique_ptr<Line>(segment->duplicate()));
        }
        first->mLastPoint = mLastPoint;
        second->mFirstPoint = mLastPoint;
        second->mLastPoint = mLastPoint;
    } else {
        const size_t i = static_cast<size_t>(found);
        for (size_t j = 0; j < i; ++j) {
            first->appendSegment(std::unique_ptr<Line>(mSegments[j]->duplicate()));
        }
        Line* segment = mSegments[i].get();
        if (u >= 1.0f) {
            // The cut falls on the segment's end: nothing of it is left over.
            first->appendSegment(std::unique_ptr<Line>(segment->duplicate()));
            first->mLastPoint = segment->lastPoint();
            second->mFirstPoint = first->mLastPoint;
        } else if (u <= 0.0f) {
            first->mLastPoint = segment->startPoint();
            second->mFirstPoint = first->mLastPoint;
            second->appendSegment(std::unique_ptr<Line>(segment->duplicate()));
        } else {
            const LinePair pieces = segment->split(u);
            first->appendSegment(std::unique_ptr<Line>(pieces.left));
            second->appendSegment(std::unique_ptr<Line>(pieces.right));
            // The pieces are already owned by the two parts; the raw pointers remain valid because
            // the parts are still alive.
            first->mLastPoint = pieces.left->lastPoint();
            second->mFirstPoint = pieces.right->startPoint();
        }
        for (size_t j = i + 1; j < mSegments.size(); ++j) {
            second->appendSegment(std::unique_ptr<Line>(mSegments[j]->duplicate()));
        }
        // A cut at the end of the final segment leaves the second part without segments, so its
        // last point falls back to its first.
        second->mLastPoint = second->mSegments.empty() ? second->mFirstPoint : second->mSegments.back()->lastPoint();
    }
    first->markDirty();
    second->markDirty();
    first->updateCache();
    second->updateCache();
    return std::make_pair(first, second);
}

Path* Path::split(float start, float end) {
    if (!QZ_ASSERT(start >= 0.f && start <= 1.f)) {
        return new Path();
    }
    if (!QZ_ASSERT(end >= 0.f && end <= 1.f)) {
        return new Path();
    }
    if (!QZ_ASSERT(end >= start)) {
        return new Path();
    }
    // Equal bounds return here, which also keeps start = 1 from reaching the division by 1 - start
    // below.
    if (start == end) {
        return new Path();
    }
    const std::pair<Path*, Path*> ab = split(start);
    const std::unique_ptr<Path> before(ab.first);
    const std::unique_ptr<Path> rest(ab.second);
    // The end fraction is rescaled to what remains after the first cut: for 0.25 to 0.75 the
    // remainder holds 0.75 of the length, so it is cut at 0.5 / 0.75, about 0.667. The unneeded
    // parts are freed by their unique_ptrs.
    const std::pair<Path*, Path*> cd = rest->split((end - start) / (1.0f - start));
    const std::unique_ptr<Path> after(cd.second);
    return cd.first;
}

// Segments cache their own measurements, so after direct point edits marking the path alone could
// add up outdated segment lengths.
void Path::markPathDirty() {
    for (const auto& segment : mSegments) {
        segment->markDirty();
    }
    markDirty();
}

void Path::markPathSegmentDirty(size_t index) {
    if (!QZ_ASSERT(index < mSegments.size())) {
        return;
    }
    mSegments[index]->markDirty();
    markDirty();
}

} // namespace Core
} // namespace Orvane
