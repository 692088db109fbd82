/*
 * Builds outlines as a list of heap-allocated contours that the shape owns. Drawing commands write
 * into the current path: moveTo() opens one, closePath() and appendPath() leave none, and
 * rectangles, ellipses and arcs are reduced to lines and Béziers through the same commands. Adding
 * or transforming contours marks the shape dirty, and getBbox(), getLength() and split() bring the
 * cache up to date before they use it. cache() gathers box, lengths and length ratios from the
 * paths; findPath() turns those ratios into a position for split(), whose results are new shapes
 * that the caller must delete.
 */
#include "shape/Shape.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/Assert.h"
#include "foundation/Log.h"

namespace Orvane {
namespace Core {

namespace {

const float kTwoPi = 6.2831855f;
const float kHalfPi = 1.5707963f;

// Squared distance of p from the segment a-b (projection clamped to the segment).
float DeDistPtSegS(float px, float py, float ax, float ay, float bx, float by) {
    const float pqx = bx - ax;
    const float pqy = by - ay;
    float dx = px - ax;
    float dy = py - ay;
    const float d = pqx * pqx + pqy * pqy;
    float t = pqx * dx + pqy * dy;
    // Coinciding ends make both d and t zero, so skipping the division leaves t at 0 and the
    // distance is measured to a. For p (3, 4) and the segment (0, 0) to (10, 0), d is 100 and t is
    // 30 / 100, so the nearest point is (3, 0) and the result is 16.
    if (d > 0.0f) {
        t /= d;
    }
    t = std::min(1.0f, std::max(0.0f, t));
    dx = ax + t * pqx - px;
    dy = ay + t * pqy - py;
    return dx * dx + dy * dy;
}

} // namespace

Shape::Shape() = default;

// Each contour is copied because both shapes delete their own paths. The current path must point
// at one of the new copies, since the source's pointer refers to a path the source will delete.
// Lengths, ratios and box are not taken over.
Shape::Shape(const Shape& other) : CacheableObject() {
    for (const Path* path : other.mPaths) {
        mPaths.push_back(new Path(*path));
    }
    mCurrentPath = mPaths.empty() ? nullptr : mPaths.back();
}

Shape& Shape::operator=(const Shape& other) {
    // Without this test a self-assignment would delete the very paths it is about to copy.
    if (this == &other) {
        return *this;
    }
    clear();
    for (const Path* path : other.mPaths) {
        mPaths.push_back(new Path(*path));
    }
    mCurrentPath = mPaths.empty() ? nullptr : mPaths.back();
    return *this;
}

Shape::~Shape() {
    clear();
}

// Deletes the contours and forgets the current path with them, because mCurrentPath points into
// the same set and would otherwise dangle.
void Shape::clear() {
    for (Path* path : mPaths) {
        delete path;
    }
    mPaths.clear();
    mCurrentPath = nullptr;
    markDirty();
}

Shape* Shape::duplicate() const {
    Shape* copy = new Shape();
    for (const Path* path : mPaths) {
        copy->appendPath(path->duplicate());
    }
    // appendPath() resets the copy's current path on each call, so it can only be set after the
    // loop. The copy can be drawn on further only if the source had an open current path.
    if (mCurrentPath != nullptr && !copy->mPaths.empty()) {
        copy->mCurrentPath = copy->mPaths.back();
    }
    return copy;
}

void Shape::copy(Shape* other) {
    if (other == nullptr || other == this) {
        return;
    }
    clear();
    // The source is measured first so that the lengths, ratios and box copied below match its
    // paths. This may update its cache, which is why other is not const.
    if (other->isDirty()) {
        other->updateCache();
    }
    for (const Path* path : other->mPaths) {
        mPaths.push_back(path->duplicate());
    }
    if (other->mCurrentPath != nullptr && !mPaths.empty()) {
        mCurrentPath = mPaths.back();
    }
    mPathLengths = other->mPathLengths;
    mPathRatios = other->mPathRatios;
    mLength = other->mLength;
    mBbox = other->mBbox;
}

Shape* Shape::create() {
    return new Shape();
}

Shape* Shape::createRect(const Rect& r) {
    Shape* shape = new Shape();
    shape->rect(r);
    return shape;
}

Shape* Shape::createRect(float x, float y, float w, float h) {
    Shape* shape = new Shape();
    shape->rect(x, y, w, h);
    return shape;
}

Shape* Shape::createRoundRect(float x, float y, float w, float h, float radius, RoundRectType corners) {
    Shape* shape = new Shape();
    shape->roundRect(x, y, w, h, radius, corners);
    return shape;
}

// A new shape has no current path, so arc() begins with a moveTo() to the start of the arc and
// draws no connecting line. The contour is left open and current.
Shape* Shape::createArc(float cx, float cy, float radius, float a0, float a1, int dir) {
    Shape* shape = new Shape();
    shape->arc(cx, cy, radius, a0, a1, dir);
    return shape;
}

Shape* Shape::createCircle(Vec2 center, float radius) {
    return createCircle(center.x, center.y, radius);
}

Shape* Shape::createCircle(float cx, float cy, float radius) {
    Shape* shape = new Shape();
    shape->circle(cx, cy, radius);
    return shape;
}

Shape* Shape::createEllipse(Vec2 center, float rx, float ry) {
    return createEllipse(center.x, center.y, rx, ry);
}

Shape* Shape::createEllipse(float cx, float cy, float rx, float ry) {
    Shape* shape = new Shape();
    shape->ellipse(cx, cy, rx, ry);
    return shape;
}

Shape* Shape::createSegmentCircle(Vec2 center, float radius, int count) {
    Shape* shape = new Shape();
    shape->segmentCircle(center, radius, count);
    return shape;
}

Shape* Shape::createLine(const Vec2& a, const Vec2& b) {
    Shape* shape = new Shape();
    shape->moveTo(a);
    shape->lineTo(b);
    return shape;
}

Shape* Shape::createLine(float x1, float y1, float x2, float y2) {
    return createLine(Vec2(x1, y1), Vec2(x2, y2));
}

void Shape::moveTo(float x, float y) {
    moveTo(Vec2(x, y));
}

// Every call starts a new contour, even directly after another moveTo(); the earlier one stays in
// the list as it is.
void Shape::moveTo(Vec2 p) {
    Path* path = new Path();
    mPaths.push_back(path);
    mCurrentPath = path;
    path->moveTo(p);
    markDirty();
}

void Shape::lineTo(float x, float y) {
    lineTo(Vec2(x, y));
}

void Shape::lineTo(Vec2 p) {
    if (mCurrentPath == nullptr) {
        return;
    }
    mCurrentPath->lineTo(p);
    markDirty();
}

void Shape::bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    bezierTo(Vec2(c1x, c1y), Vec2(c2x, c2y), Vec2(x, y));
}

void Shape::bezierTo(Vec2 c1, Vec2 c2, Vec2 p) {
    if (mCurrentPath == nullptr) {
        return;
    }
    mCurrentPath->bezierTo(c1, c2, p);
    markDirty();
}

void Shape::quadTo(float cx, float cy, float x, float y) {
    quadTo(Vec2(cx, cy), Vec2(x, y));
}

void Shape::quadTo(Vec2 c, Vec2 p) {
    if (mCurrentPath == nullptr) {
        return;
    }
    mCurrentPath->quadTo(c, p);
    markDirty();
}

void Shape::arcTo(float x1, float y1, float x2, float y2, float radius) {
    if (mCurrentPath == nullptr) {
        return;
    }
    // The corner arc needs the end of the current contour as its first tangent point, so the null
    // test above has to come first.
    const Vec2 p0 = mCurrentPath->getLastPoint();
    const float x0 = p0.x;
    const float y0 = p0.y;
    // No arc fits when two of the points coincide, when the corner lies on the segment between its
    // neighbours, or when the radius is practically zero. The corner is then drawn sharp, with a
    // line to (x1, y1); this also keeps zero-length vectors away from normalize().
    if (Vec2::equalWithTolerance(x0, y0, x1, y1, 1e-6f) || Vec2::equalWithTolerance(x1, y1, x2, y2, 1e-6f) ||
        DeDistPtSegS(x1, y1, x0, y0, x2, y2) < 1e-12f || radius < 1e-6f) {
        lineTo(x1, y1);
        return;
    }
    float d0x = x0 - x1;
    float d0y = y0 - y1;
    float d1x = x2 - x1;
    float d1y = y2 - y1;
    Vec2::normalize(&d0x, &d0y);
    Vec2::normalize(&d1x, &d1y);
    // Unit vectors: a dot product past ±1 is rounding.
    const float a = std::acos(std::min(1.0f, std::max(-1.0f, d0x * d1x + d0y * d1y)));
    // d is the distance from the corner to each tangent point, and a is the angle between the two
    // sides. For (0, 0), (10, 0), (10, 10) and radius 2, a is a right angle and d is 2, so the
    // centre lands on (8, 2) and the arc runs from (8, 0) to (10, 2).
    const float d = radius / std::tan(a / 2.0f);
    // As the sides fold back onto each other, a nears 0 and d grows without bound, up to a
    // division by zero. Such a corner becomes a plain line to its tip.
    if (d > 10000.0f) {
        lineTo(x1, y1);
        return;
    }
    float cx = 0.0f;
    float cy = 0.0f;
    float a0 = 0.0f;
    float a1 = 0.0f;
    int dir = 0;
    // The turn's sign decides the side of the centre: positive when d1 lies
    // clockwise of d0 (d1 × d0), which puts the centre inside the corner.
    if (d1x * d0y - d0x * d1y > 0.0f) {
        cx = x1 + d0x * d + d0y * radius;
        cy = y1 + d0y * d - d0x * radius;
        a0 = std::atan2(d0x, -d0y);
        a1 = std::atan2(-d1x, d1y);
        dir = 2;
    } else {
        cx = x1 + d0x * d - d0y * radius;
        cy = y1 + d0y * d + d0x * radius;
        a0 = std::atan2(-d0x, d0y);
        a1 = std::atan2(d1x, -d1y);
        dir = 1;
    }
    // arc() joins the current point to the first tangent point with a line by itself, so none is
    // drawn here. The contour ends at the second tangent point, not at (x2, y2).
    arc(cx, cy, radius, a0, a1, dir);
}

void Shape::arc(float cx, float cy, float radius, float a0, float a1, int dir) {
    float da = a1 - a0;
    // An infinite or NaN sweep adds nothing at all, not even the line to the start.
    if (!std::isfinite(da)) {
        return;
    }
    // The sweep is brought to the sign that dir asks for, and a full turn or more in either sense
    // becomes exactly one turn. From 0 to -π/2, dir 2 adds 2π and sweeps 3π/2 the long way round,
    // while any other dir keeps -π/2.
    if (dir == 2) {
        if (std::fabs(da) >= kTwoPi) {
            da = kTwoPi;
        } else {
            while (da < 0.0f) {
                da += kTwoPi;
            }
        }
    } else {
        if (std::fabs(da) >= kTwoPi) {
            da = -kTwoPi;
        } else {
            while (da > 0.0f) {
                da -= kTwoPi;
            }
        }
    }
    const Vec2 start(cx + std::cos(a0) * radius, cy + std::sin(a0) * radius);
    // With a current path the arc continues it through a connecting line; otherwise it opens a new
    // contour. Either way a current path exists afterwards, which the bezierTo() calls below need.
    if (mCurrentPath != nullptr) {
        lineTo(start);
    } else {
        moveTo(start);
    }
    // An empty sweep has no handle length (0 / 0): it only reaches its start.
    if (da == 0.0f) {
        return;
    }
    // One Bézier is used for about each quarter turn, rounded to the nearest count and at least
    // one, since a single cubic follows a long arc poorly. A sweep of 3π/2 gives 3 pieces and a
    // full turn gives 4.
    const int n = std::min(5, std::max(1, static_cast<int>(std::fabs(da) / kHalfPi + 0.5f)));
    const float h = da / static_cast<float>(n) / 2.0f;
    // Handle length for a unit circle, where h is half the angle of one piece. A quarter turn has
    // h = π/4 and gives about 0.5523, the same factor that ellipse() uses.
    float kappa = std::fabs(1.3333334f * (1.0f - std::cos(h)) / std::sin(h));
    // The tangents below point towards increasing angles, so a decreasing sweep needs the handles
    // reversed.
    if (dir != 2) {
        kappa = -kappa;
    }
    Vec2 previous = start;
    Vec2 previousTangent(-std::sin(a0) * radius * kappa, std::cos(a0) * radius * kappa);
    for (int i = 1; i <= n; ++i) {
        const float angle = a0 + da * static_cast<float>(i) / static_cast<float>(n);
        const Vec2 p(cx + std::cos(angle) * radius, cy + std::sin(angle) * radius);
        const Vec2 tangent(-std::sin(angle) * radius * kappa, std::cos(angle) * radius * kappa);
        // Each handle lies along the tangent at its own end, and the next piece reuses the end
        // tangent, so the pieces meet without a kink.
        bezierTo(previous + previousTangent, p - tangent, p);
        previous = p;
        previousTangent = tangent;
    }
}

void Shape::closePath() {
    if (mCurrentPath == nullptr) {
        return;
    }
    mCurrentPath->closePath();
    // The contour stays in mPaths but no longer takes commands: a following lineTo() is ignored
    // until moveTo() or arc() opens a new one.
    mCurrentPath = nullptr;
}

// Runs from (x, y) along the side towards y + h first. roundRect() visits the corners in this same
// order and ellipse() turns the same way, so these figures share one winding for positive sizes.
void Shape::rect(float x, float y, float w, float h) {
    moveTo(x, y);
    lineTo(x, y + h);
    lineTo(x + w, y + h);
    lineTo(x + w, y);
    closePath();
}

void Shape::rect(const Rect& r) {
    // The z and w components are the width and height here, not a second corner.
    rect(r.x, r.y, r.z, r.w);
}

void Shape::roundRect(float x, float y, float width, float height, float radius, RoundRectType corners) {
    if (radius < 0.1f) {
        rect(x, y, width, height);
        return;
    }
    {
        // The radius is checked against the magnitudes of the sides.
        const float r = radius;
        const float w = std::fabs(width);
        const float h = std::fabs(height);
        QZ_ASSERT(r <= w*0.5 && r <= h * 0.5);
    }
    // The radius is limited to half of each side separately, so corners can become elliptical:
    // radius 30 on a 40 by 100 box gives rx 20 and ry 30. Taking the sign of the side keeps the
    // corners inside when a size is negative; a width of -40 with radius 10 gives rx -10.
    const float rx = std::copysign(std::min(radius, std::fabs(width) / 2.0f), width);
    const float ry = std::copysign(std::min(radius, std::fabs(height) / 2.0f), height);
    // One minus the quarter-circle factor 0.5522848, because the handles here are measured from
    // the corner and not from the centre. With rx 10 the handle sits about 4.48 from the corner,
    // which is 5.52 from the end of the curve.
    const float k = 0.44771522f;
    const float w = width;
    const float h = height;
    // The first corner must open the contour with moveTo() whether it is rounded or not. It ends
    // on the side towards y + h, where the next lineTo() goes on.
    if ((corners & RoundRectTopLeft) != 0) {
        moveTo(x + rx, y);
        bezierTo(x + k * rx, y, x, y + k * ry, x, y + ry);
    } else {
        moveTo(x, y);
    }
    if ((corners & RoundRectBottomLeft) != 0) {
        lineTo(x, y + h - ry);
        bezierTo(x, y + h - k * ry, x + k * rx, y + h, x + rx, y + h);
    } else {
        lineTo(x, y + h);
    }
    if ((corners & RoundRectBottomRight) != 0) {
        lineTo(x + w - rx, y + h);
        bezierTo(x + w - k * rx, y + h, x + w, y + h - k * ry, x + w, y + h - ry);
    } else {
        lineTo(x + w, y + h);
    }
    if ((corners & RoundRectTopRight) != 0) {
        lineTo(x + w, y + ry);
        bezierTo(x + w, y + k * ry, x + w - k * rx, y, x + w - rx, y);
    } else {
        lineTo(x + w, y);
    }
    closePath();
}

void Shape::roundRect(const Rect& r, float radius, RoundRectType corners) {
    roundRect(r.x, r.y, r.z, r.w, radius, corners);
}

void Shape::ellipse(float cx, float cy, float rx, float ry) {
    // Handle length of a quarter circle as a fraction of the radius, 4/3 · (√2 - 1). Four such
    // curves run from the left point through (cx, cy + ry), the right point and (cx, cy - ry) back
    // to the left.
    const float k = 0.5522848f;
    moveTo(cx - rx, cy);
    bezierTo(cx - rx, cy + k * ry, cx - k * rx, cy + ry, cx, cy + ry);
    bezierTo(cx + k * rx, cy + ry, cx + rx, cy + k * ry, cx + rx, cy);
    bezierTo(cx + rx, cy - k * ry, cx + k * rx, cy - ry, cx, cy - ry);
    bezierTo(cx - k * rx, cy - ry, cx - rx, cy - k * ry, cx - rx, cy);
    closePath();
}

void Shape::ellipse(Vec2 center, float rx, float ry) {
    ellipse(center.x, center.y, rx, ry);
}

void Shape::circle(float cx, float cy, float r) {
    ellipse(cx, cy, r, r);
}

void Shape::circle(Vec2 center, float r) {
    ellipse(center.x, center.y, r, r);
}

void Shape::segmentCircle(Vec2 center, float radius, int count) {
    mCurrentPath = nullptr;
    appendPath(Path::segmentCircle(center, radius, count));
}

void Shape::lineStrip(const std::vector<Vec2>& points) {
    appendPath(Path::lineStrip(points));
}

void Shape::smoothLineStrip(const std::vector<Vec2>& points, bool closed, float error) {
    appendPath(Path::smoothLineStrip(points, closed, error));
}

void Shape::appendPath(Path* path) {
    // Any current contour is ended, even when path is null, so later lineTo() calls cannot extend
    // the appended path by accident. The shape deletes the path in clear(), so the caller must
    // not.
    mCurrentPath = nullptr;
    if (path == nullptr) {
        JWLogInfo("path is nullptr");
        return;
    }
    mPaths.push_back(path);
    markDirty();
}

// Falls back to the last contour because closePath() leaves no current one; the direction can
// therefore still be read or set after a figure is finished. An empty shape reports
// Path2DirectionSolid.
Path2Direction Shape::getBackPathDirection() const {
    if (mCurrentPath != nullptr) {
        return mCurrentPath->getDirection();
    }
    if (!mPaths.empty()) {
        return mPaths.back()->getDirection();
    }
    return Path2DirectionSolid;
}

void Shape::setBackPathDirection(Path2Direction direction) {
    Path* path = mCurrentPath != nullptr ? mCurrentPath : (mPaths.empty() ? nullptr : mPaths.back());
    if (path == nullptr) {
        return;
    }
    path->setDirection(direction);
    markDirty();
}

void Shape::setBackPathDirection() {
    Path* path = mCurrentPath != nullptr ? mCurrentPath : (mPaths.empty() ? nullptr : mPaths.back());
    if (path == nullptr) {
        return;
    }
    path->setDirection();
    markDirty();
}

void Shape::setPathDirection(Path2Direction direction, unsigned index) {
    if (index >= mPaths.size()) {
        return;
    }
    mPaths[index]->setDirection(direction);
    markDirty();
}

// No matrix is kept in the shape: the change is applied to the paths themselves, so successive
// calls build on each other. Both the paths and the shape are marked dirty, as cache() relies on
// what the paths report.
void Shape::transformPaths(const Affine& m) {
    for (Path* path : mPaths) {
        path->transform(m);
        path->markPathDirty();
    }
    markDirty();
}

void Shape::applyMatrix(Mat4* m) {
    if (m == nullptr) {
        return;
    }
    transformPaths(m->getAffine());
}

void Shape::rotate(float degrees) {
    Affine m(true);
    m.setRotate(degrees);
    transformPaths(m);
}

void Shape::translate(float x, float y) {
    Affine m(true);
    m.setTranslate(x, y);
    transformPaths(m);
}

void Shape::scale(float sx, float sy) {
    Affine m(true);
    m.scale(sx, sy);
    transformPaths(m);
}

// Unlike the other transformations, this one remeasures the shape at once instead of at the next
// query.
void Shape::transform(Affine m) {
    for (Path* path : mPaths) {
        path->transform(m);
    }
    markDirty();
    updateCache();
}

Rect Shape::getBbox() {
    updateCache();
    return mBbox;
}

float Shape::getLength() {
    updateCache();
    return mLength;
}

bool Shape::commitShape() {
    return updateCache();
}

// For use after paths were changed from outside, for instance through getPaths(). Marking only the
// shape would make cache() gather the old measurements that the paths still hold.
void Shape::markShapeDirty() {
    for (Path* path : mPaths) {
        path->markPathDirty();
    }
    markDirty();
}

// An index out of range touches no path, yet the shape is still measured again.
void Shape::markShapePathDirty(size_t index) {
    if (index < mPaths.size()) {
        mPaths[index]->markPathDirty();
    }
    markDirty();
}

void Shape::cache() {
    if (mPaths.empty()) {
        return;
    }
    mPathLengths.assign(mPaths.size(), 0.0f);
    mPathRatios.assign(mPaths.size(), 0.0f);
    mLength = 0.0f;
    // The box starts from the first path and not from an empty rectangle, which would pull the
    // origin into the union.
    mBbox = mPaths[0]->getBbox();
    mPathLengths[0] = mPaths[0]->getLength();
    mLength += mPathLengths[0];
    for (size_t i = 1; i < mPaths.size(); ++i) {
        mBbox = mBbox.unite(mPaths[i]->getBbox());
        mPathLengths[i] = mPaths[i]->getLength();
        mLength += mPathLengths[i];
    }
    // A shape of zero (or unmeasurable) length has zero ratios, never 0/0.
    const bool measurable = mLength > 0.0f && std::isfinite(mLength);
    for (size_t k = 0; k < mPathLengths.size(); ++k) {
        mPathRatios[k] = measurable ? mPathLengths[k] / mLength : 0.0f;
    }
}

int Shape::findPath(float t, float* local) const {
    float sum = 0.0f;
    for (size_t i = 0; i < mPaths.size() && i < mPathRatios.size(); ++i) {
        const float ratio = mPathRatios[i];
        // The ratios are summed until they reach t, and the rest is rescaled to the path that was
        // hit. With ratios 0.25 and 0.75, t = 0.5 hits path 1 at 0.25 / 0.75, about 0.33. A t
        // exactly on a boundary belongs to the end of the earlier path. The result is -1 when t is
        // never reached, as with all ratios zero.
        if (t <= sum + ratio) {
            *local = ratio > 0.0f ? (t - sum) / ratio : 0.0f;
            return static_cast<int>(i);
        }
        sum += ratio;
    }
    return -1;
}

std::pair<Shape*, Shape*> Shape::split(float t) {
    updateCache();
    // Clamping cannot repair NaN, so it yields two empty shapes. Every return of this method hands
    // over two new shapes, never null, that the caller owns.
    if (std::isnan(t)) {
        return std::make_pair(create(), create());
    }
    t = std::min(1.0f, std::max(0.0f, t));
    if (t <= 1e-6f) {
        return std::make_pair(create(), duplicate());
    }
    if (1.0f - t <= 1e-6f) {
        return std::make_pair(duplicate(), create());
    }
    Shape* first = create();
    Shape* second = create();
    float u = 0.0f;
    const int found = findPath(t, &u);
    // No path was hit, because rounding left the sum of the ratios below t or the shape has no
    // measurable length. All contours then go to the first shape.
    if (found < 0) {
        for (const Path* path : mPaths) {
            first->appendPath(path->duplicate());
        }
    } else {
        const size_t i = static_cast<size_t>(found);
        for (size_t j = 0; j < i; ++j) {
            first->appendPath(mPaths[j]->duplicate());
        }
        const bool lastPath = i + 1 == mPaths.size();
        // Only a cut inside a path divides it. With ratios 0.25 and 0.75, t = 0.25 gives u = 1 for
        // path 0, which goes whole to the first shape while path 1 opens the second.
        if (lastPath || (u > 0.0f && u < 1.0f)) {
            const std::pair<Path*, Path*> parts = mPaths[i]->split(u);
            first->appendPath(parts.first);
            second->appendPath(parts.second);
        } else if (u >= 1.0f) {
            first->appendPath(mPaths[i]->duplicate());
        } else {
            second->appendPath(mPaths[i]->duplicate());
        }
        for (size_t j = i + 1; j < mPaths.size(); ++j) {
            second->appendPath(mPaths[j]->duplicate());
        }
    }
    first->updateCache();
    second->updateCache();
    return std::make_pair(first, second);
}

Shape* Shape::split(float start, float end) {
    if (!QZ_ASSERT(start >= 0.f && start <= 1.f)) {
        return create();
    }
    if (!QZ_ASSERT(end >= 0.f && end <= 1.f)) {
        return create();
    }
    if (!QZ_ASSERT(end >= start)) {
        return create();
    }
    // Returning here also keeps start = end = 1 from reaching the division by 1 - start below.
    if (start == end) {
        return create();
    }
    const std::pair<Shape*, Shape*> ab = split(start);
    const std::unique_ptr<Shape> before(ab.first);
    const std::unique_ptr<Shape> rest(ab.second);
    // The end has to be expressed as a fraction of what is left after the first cut. For 0.25 to
    // 0.75 the rest holds 0.75 of the length, so it is cut at 0.5 / 0.75, about 0.67. The two
    // outer parts are deleted on return and only the middle goes to the caller.
    const std::pair<Shape*, Shape*> cd = rest->split((end - start) / (1.0f - start));
    const std::unique_ptr<Shape> after(cd.second);
    return cd.first;
}

} // namespace Core
} // namespace Orvane
