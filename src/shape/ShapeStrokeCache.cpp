/*
 * Turns the owner's flattened contours into stroke geometry, one triangle strip per drawable
 * contour. cacheShape() fixes the half width and curve subdivision, reserves a block large enough
 * for the chosen joins and caps, then walks each contour: start cap, joins, end cap, or a repeat
 * of the first pair when closed. The static helpers take the next vertex index and return the one
 * after their last vertex, so their pieces chain into one strip. Across the stroke u runs from 0
 * to 1, and butt caps also fade v from 0 to 1.
 */
#include "shape/ShapeStrokeCache.h"

#include <algorithm>
#include <cmath>

#include "foundation/Vec2.h"
#include "shape/DrawableShape.h"
#include "shape/Shape.h"

namespace Orvane {
namespace Core {

namespace {

const float kPi = 3.1415927f;
const float kTwoPi = 6.2831855f;
// Bound for degenerate inputs (a zero tolerance asks for infinitely many).
const int kMaxCurveDivs = 1024;

} // namespace

ShapeStrokeCache::ShapeStrokeCache(DrawableShape* owner) : ShapeCache(owner) {}

// Number of steps for an arc so that its chords stay about tol from the circle: each step spans
// twice the angle whose cosine is r / (r + tol). A radius of 10 with tol 0.25 gives steps of about
// 0.443, so a half circle needs ceil(7.1) = 8.
int ShapeStrokeCache::hvCurveDivsS(float r, float arc, float tol) {
    const float da = std::acos(r / (r + tol)) * 2.0f;
    const float divs = std::ceil(arc / da);
    // Tested before the cast, since converting an infinite or oversized float to int is undefined.
    // A zero tol makes da 0 and the quotient infinite, which ends up here.
    if (!(divs < static_cast<float>(kMaxCurveDivs))) {
        return kMaxCurveDivs; // also NaN
    }
    // The cap loops divide by ncap - 1, so fewer than 2 is not allowed.
    return std::max(2, static_cast<int>(divs));
}

// Four vertices: a pair pushed back by the fringe with v 0, then a pair on the cap line with v 1.
// The direction (dx, dy) must have unit length and point into the stroke. For p at the origin,
// direction (1, 0), w 2, fringe 1 and offset 0 they are (-1, -2), (-1, 2), (0, -2), (0, 2).
int ShapeStrokeCache::buttCapStartS(ShapeVertexWriter& out, int i, const PathFlattenPoint& p, float dx, float dy,
                                    float w, float offset, float fringe) {
    const float px = p.mPoint.x - dx * offset;
    const float py = p.mPoint.y - dy * offset;
    const float dlx = dy;
    const float dly = -dx;
    i = out.put(i, px + dlx * w - dx * fringe, py + dly * w - dy * fringe, 0.0f, 0.0f);
    i = out.put(i, px - dlx * w - dx * fringe, py - dly * w - dy * fringe, 1.0f, 0.0f);
    i = out.put(i, px + dlx * w, py + dly * w, 0.0f);
    i = out.put(i, px - dlx * w, py - dly * w, 1.0f);
    return i;
}

// Mirrors buttCapStartS: the solid pair comes first so that it joins the strip before it, and the
// faded pair lies ahead along the direction.
int ShapeStrokeCache::buttCapEndS(ShapeVertexWriter& out, int i, const PathFlattenPoint& p, float dx, float dy,
                                  float w, float offset, float fringe) {
    const float px = p.mPoint.x + dx * offset;
    const float py = p.mPoint.y + dy * offset;
    const float dlx = dy;
    const float dly = -dx;
    i = out.put(i, px + dlx * w, py + dly * w, 0.0f);
    i = out.put(i, px - dlx * w, py - dly * w, 1.0f);
    i = out.put(i, px + dlx * w + dx * fringe, py + dly * w + dy * fringe, 0.0f, 0.0f);
    i = out.put(i, px - dlx * w + dx * fringe, py - dly * w + dy * fringe, 1.0f, 0.0f);
    return i;
}

// Eight vertices that circle the three outer sides of the cap, returning to the centre between
// corners so the strip acts as a fan. For p at the origin, direction (1, 0), w 2 and extension
// equal to fringe, the corners are (0, 2), (-2, 2), (-2, -2), (0, -2) around (0, 0). The last pair
// has u 0 and 1, ready for the stroke body.
int ShapeStrokeCache::squareCapStartS(ShapeVertexWriter& out, int i, const PathFlattenPoint& p, float dx, float dy,
                                      float w, float extension, float fringe) {
    const float px = p.mPoint.x;
    const float py = p.mPoint.y;
    const float cx = px + dx * (extension - fringe);
    const float cy = py + dy * (extension - fringe);
    // The guard avoids dividing by a zero width; equal extension and w give the centre line value
    // 0.5.
    const float cu = w != 0.0f ? extension / w * 0.5f : 0.5f;
    const float dlx = dy;
    const float dly = -dx;
    i = out.put(i, px - dlx * w, py - dly * w, 0.0f);
    i = out.put(i, cx, cy, cu);
    i = out.put(i, px - dlx * w - dx * w, py - dly * w - dy * w, 0.0f);
    i = out.put(i, cx, cy, cu);
    i = out.put(i, px + dlx * w - dx * w, py + dly * w - dy * w, 0.0f);
    i = out.put(i, cx, cy, cu);
    i = out.put(i, px + dlx * w, py + dly * w, 0.0f);
    i = out.put(i, px - dlx * w, py - dly * w, 1.0f);
    return i;
}

// Ten vertices: the closing pair of the stroke body, then the same walk around the centre as in
// squareCapStartS but ahead of p.
int ShapeStrokeCache::squareCapEndS(ShapeVertexWriter& out, int i, const PathFlattenPoint& p, float dx, float dy,
                                    float w, float extension, float fringe) {
    const float px = p.mPoint.x;
    const float py = p.mPoint.y;
    const float cx = px - dx * (extension - fringe);
    const float cy = py - dy * (extension - fringe);
    const float cu = w != 0.0f ? extension / w * 0.5f : 0.5f;
    const float dlx = dy;
    const float dly = -dx;
    i = out.put(i, px + dlx * w, py + dly * w, 0.0f);
    i = out.put(i, px - dlx * w, py - dly * w, 1.0f);
    i = out.put(i, cx, cy, cu);
    i = out.put(i, px - dlx * w, py - dly * w, 0.0f);
    i = out.put(i, cx, cy, cu);
    i = out.put(i, px - dlx * w + dx * w, py - dly * w + dy * w, 0.0f);
    i = out.put(i, cx, cy, cu);
    i = out.put(i, px + dlx * w + dx * w, py + dly * w + dy * w, 0.0f);
    i = out.put(i, cx, cy, cu);
    i = out.put(i, px + dlx * w, py + dly * w, 0.0f);
    return i;
}

// Samples a half circle from one edge, through the point w behind p, to the other edge,
// alternating rim and centre vertices. It writes 2 * ncap + 2 vertices and needs ncap of at least
// 2.
int ShapeStrokeCache::roundCapStartS(ShapeVertexWriter& out, int i, const PathFlattenPoint& p, float dx, float dy,
                                     float w, int ncap) {
    const float px = p.mPoint.x;
    const float py = p.mPoint.y;
    const float dlx = dy;
    const float dly = -dx;
    for (int k = 0; k < ncap; ++k) {
        const float a = static_cast<float>(k) / static_cast<float>(ncap - 1) * kPi;
        const float ax = std::cos(a) * w;
        const float ay = std::sin(a) * w;
        i = out.put(i, px - dlx * ax - dx * ay, py - dly * ax - dy * ay, 0.0f);
        i = out.put(i, px, py, 0.5f);
    }
    i = out.put(i, px + dlx * w, py + dly * w, 0.0f);
    i = out.put(i, px - dlx * w, py - dly * w, 1.0f);
    return i;
}

// Starts with the body's edge pair, then sweeps the half circle ahead of p; the first rim sample
// falls on the second vertex of that pair.
int ShapeStrokeCache::roundCapEndS(ShapeVertexWriter& out, int i, const PathFlattenPoint& p, float dx, float dy,
                                   float w, int ncap) {
    const float px = p.mPoint.x;
    const float py = p.mPoint.y;
    const float dlx = dy;
    const float dly = -dx;
    i = out.put(i, px + dlx * w, py + dly * w, 0.0f);
    i = out.put(i, px - dlx * w, py - dly * w, 1.0f);
    for (int k = 0; k < ncap; ++k) {
        const float a = static_cast<float>(k) / static_cast<float>(ncap - 1) * kPi;
        const float ax = std::cos(a) * w;
        const float ay = std::sin(a) * w;
        i = out.put(i, px, py, 0.5f);
        i = out.put(i, px - dlx * ax + dx * ay, py - dly * ax + dy * ay, 0.0f);
    }
    return i;
}

// Fans around p1 on the outer side of the turn, while chooseBevel() supplies the inner points.
// Writes 2 * n + 4 vertices with n at most ncap, which is the 2 * (ncap + 2) that cacheShape()
// reserves per bevel.
int ShapeStrokeCache::roundJoinS(ShapeVertexWriter& out, int i, const PathFlattenPoint& p0,
                                 const PathFlattenPoint& p1, float lw, float rw, float lu, float ru, int ncap, float) {
    const float px = p1.mPoint.x;
    const float py = p1.mPoint.y;
    const float dlx0 = p0.mDirY;
    const float dly0 = -p0.mDirX;
    const float dlx1 = p1.mDirY;
    const float dly1 = -p1.mDirX;
    const bool inner = (p1.mFlags & kInnerBevel) != 0;
    if ((p1.mFlags & kLeft) != 0) {
        float lx0, ly0, lx1, ly1;
        chooseBevel(inner, p0, p1, lw, &lx0, &ly0, &lx1, &ly1);
        const float a0 = std::atan2(p0.mDirX, -p0.mDirY);
        float a1 = std::atan2(p1.mDirX, -p1.mDirY);
        // atan2 jumps at half a turn; taking off a full turn keeps this sweep running downwards
        // from a0. The other branch sweeps upwards and adds one instead.
        if (a1 > a0) {
            a1 -= kTwoPi;
        }
        i = out.put(i, lx0, ly0, lu);
        i = out.put(i, px - dlx0 * rw, py - dly0 * rw, ru);
        // The arc gets its share of the ncap points of a half circle: a turn of 1 radian with ncap
        // 8 gives ceil(2.55) = 3. The lower limit of 2 keeps n - 1 from being zero.
        const int n = std::min(std::max(static_cast<int>(std::ceil((a0 - a1) / kPi * static_cast<float>(ncap))), 2),
                               std::max(ncap, 2));
        for (int k = 0; k < n; ++k) {
            const float a = a0 + static_cast<float>(k) / static_cast<float>(n - 1) * (a1 - a0);
            i = out.put(i, px, py, 0.5f);
            i = out.put(i, px + std::cos(a) * rw, py + std::sin(a) * rw, ru);
        }
        i = out.put(i, lx1, ly1, lu);
        i = out.put(i, px - dlx1 * rw, py - dly1 * rw, ru);
    } else {
        float rx0, ry0, rx1, ry1;
        // The negative width puts the inner points on the opposite side from the left-turn case.
        chooseBevel(inner, p0, p1, -rw, &rx0, &ry0, &rx1, &ry1);
        const float a0 = std::atan2(-p0.mDirX, p0.mDirY);
        float a1 = std::atan2(-p1.mDirX, p1.mDirY);
        if (a1 < a0) {
            a1 += kTwoPi;
        }
        i = out.put(i, px + dlx0 * rw, py + dly0 * rw, lu);
        i = out.put(i, rx0, ry0, ru);
        const int n = std::min(std::max(static_cast<int>(std::ceil((a1 - a0) / kPi * static_cast<float>(ncap))), 2),
                               std::max(ncap, 2));
        for (int k = 0; k < n; ++k) {
            const float a = a0 + static_cast<float>(k) / static_cast<float>(n - 1) * (a1 - a0);
            i = out.put(i, px + std::cos(a) * lw, py + std::sin(a) * lw, lu);
            i = out.put(i, px, py, 0.5f);
        }
        i = out.put(i, px + dlx1 * rw, py + dly1 * rw, lu);
        i = out.put(i, rx1, ry1, ru);
    }
    return i;
}

bool ShapeStrokeCache::cacheShape(bool force) {
    if (mDrawable == nullptr) {
        return false;
    }
    const float inverseScale = mDrawable->getInverseScale();
    const float fringe = mInitFringeWidth * inverseScale;
    mCachedStrokeWidth = std::min(std::max(mDrawable->getStrokeWidth(), 0.0f), kMaxStrokeWidth);
    mCachedFringeWidth = fringe;
    // A stroke thinner than the fringe is widened to it: width 0.2 with fringe 1 becomes 1.
    if (mCachedStrokeWidth < fringe) {
        mCachedStrokeWidth = fringe;
    }
    if (!flattenContentShape(force, inverseScale)) {
        return false;
    }

    const bool antiAlias = mDrawable->isAntiAlias();
    // Anti-aliasing adds half a fringe on each side, so width 10 and fringe 1 give 5.5.
    const float w = antiAlias ? mCachedStrokeWidth * 0.5f + fringe * 0.5f : mCachedStrokeWidth * 0.5f;
    // The tolerance is a quarter of a screen pixel in shape units. ncap counts the points of a
    // half circle and serves both round caps and round joins.
    const int ncap = hvCurveDivsS(w, kPi, 0.25f * inverseScale);
    const int join = mDrawable->getJoinStyle();
    const int cap = mDrawable->getCapStyle();
    calculateJoins(mCachedPaths, mCachedPoints, w, join, mDrawable->getMiterLimit());

    // An upper bound that has to follow the emitters: 10 is the longest bevelJoins() run, 18 is a
    // square start of 8 plus an end of 10, and 4 * ncap + 4 is two round caps. A closed contour of
    // 4 points without bevels reserves 8 + 2 = 10 and writes exactly that. Changing a helper's
    // vertex count means changing this too.
    int size = 0;
    for (const PathCache& path : *mCachedPaths) {
        if (join != 0) {
            size += 2 * path.mCount + 10 * path.mBevelCount;
        } else {
            size += 2 * path.mCount + 2 * path.mBevelCount * (ncap + 2);
        }
        size += 2;
        if (!path.mClosed) {
            size += cap != 0 ? 18 : 4 * ncap + 4;
        }
    }
    allocateBlock(size);

    const int blockStart = mVertexBlock.getStart();
    int i = blockStart;
    std::vector<PathFlattenPoint>& points = *mCachedPoints;
    for (PathCache& path : *mCachedPaths) {
        // Stroke contours have no fan; the zero count keeps it out of the painter's vertex total.
        path.mFillOffset = 0;
        path.mFillCount = 0;
        path.mStrokeOffset = i - blockStart;
        path.mStrokeCount = 0;
        // A contour without points draws nothing (and an open one needs two).
        if (path.mCount <= 0 || (!path.mClosed && path.mCount < 2)) {
            continue;
        }
        const PathFlattenPoint* pts = &points[static_cast<size_t>(path.mFirst)];
        const int start = i;
        const PathFlattenPoint* p0;
        const PathFlattenPoint* p1;
        int s;
        int e;
        // Every point of a closed contour is a join, the first one paired with the last point. In
        // an open contour the end points belong to the caps, so with 4 points only points 1 and 2
        // are joins.
        if (path.mClosed) {
            p0 = &pts[path.mCount - 1];
            p1 = &pts[0];
            s = 0;
            e = path.mCount;
        } else {
            p0 = &pts[0];
            p1 = &pts[1];
            s = 1;
            e = path.mCount - 1;
            float dx = p1->mPoint.x - p0->mPoint.x;
            float dy = p1->mPoint.y - p0->mPoint.y;
            Vec2::normalize(&dx, &dy);
            if (cap == 2) {
                i = buttCapStartS(mWriter, i, *p0, dx, dy, w, 0.0f, fringe);
            } else if (cap == 1) {
                // Passing w as both extension and fringe cancels the shift, so the cap's centre is
                // the end point itself.
                i = squareCapStartS(mWriter, i, *p0, dx, dy, w, w, w);
            } else if (cap == 0) {
                i = roundCapStartS(mWriter, i, *p0, dx, dy, w, ncap);
            }
        }
        for (int j = s; j < e; ++j) {
            if ((p1->mFlags & (kBevel | kInnerBevel)) != 0) {
                if (join != 0) {
                    i = bevelJoins(mWriter, i, *p0, *p1, w, w, 0.0f, 1.0f, fringe);
                } else {
                    i = roundJoinS(mWriter, i, *p0, *p1, w, w, 0.0f, 1.0f, ncap, fringe);
                }
            } else {
                i = mWriter.put(i, p1->mPoint.x + p1->mExtrudeX * w, p1->mPoint.y + p1->mExtrudeY * w, 0.0f);
                i = mWriter.put(i, p1->mPoint.x - p1->mExtrudeX * w, p1->mPoint.y - p1->mExtrudeY * w, 1.0f);
            }
            p0 = p1;
            ++p1;
        }
        if (path.mClosed) {
            // Repeating the first pair, read back from the block, closes the ring even when the
            // strip began with a join's vertices.
            const ShapeBufferVertex* v0 = mWriter.at(start);
            const ShapeBufferVertex* v1 = mWriter.at(start + 1);
            i = mWriter.put(i, v0 != nullptr ? v0->x : 0.0f, v0 != nullptr ? v0->y : 0.0f, 0.0f);
            i = mWriter.put(i, v1 != nullptr ? v1->x : 0.0f, v1 != nullptr ? v1->y : 0.0f, 1.0f);
        } else {
            // Two points are certain here, because shorter open contours were skipped above.
            const PathFlattenPoint& last = pts[path.mCount - 1];
            const PathFlattenPoint& before = pts[path.mCount - 2];
            float dx = last.mPoint.x - before.mPoint.x;
            float dy = last.mPoint.y - before.mPoint.y;
            Vec2::normalize(&dx, &dy);
            if (cap == 2) {
                i = buttCapEndS(mWriter, i, last, dx, dy, w, 0.0f, fringe);
            } else if (cap == 1) {
                i = squareCapEndS(mWriter, i, last, dx, dy, w, w, w);
            } else if (cap == 0) {
                i = roundCapEndS(mWriter, i, last, dx, dy, w, ncap);
            }
        }
        path.mStrokeOffset = start - blockStart;
        path.mStrokeCount = i - start;
    }

    mCachedBounds = Rect(0.0f, 0.0f, 0.0f, 0.0f);
    bool started = false;
    for (const PathCache& path : *mCachedPaths) {
        // Contours that were skipped have a count of 0 and were given no vertices of their own.
        includeRun(path.mStrokeOffset, path.mStrokeCount, started);
    }
    finishBlock("ShapeStrokeCache");
    return true;
}

} // namespace Core
} // namespace Orvane
