/*
 * Provides the steps that turn a drawable's shape into vertices in one block of its vertex buffer.
 * flattenContentShape() turns the shape into points and measures the segments between them,
 * calculateJoins() derives corner offsets and flags from those segments, and bevelJoins() writes
 * the vertices of a single join. allocateBlock() must open the writer before vertices are put, and
 * includeRun() has to read them back for the bounds before finishBlock() drops it. The steps share
 * the flattener's point and path lists, which they modify in place.
 */
#include "shape/ShapeCache.h"

#include <algorithm>
#include <cmath>

#include "foundation/Log.h"
#include "foundation/Vec2.h"
#include "shape/DrawableShape.h"
#include "shape/Shape.h"

namespace Orvane {
namespace Core {

float ShapeCache::mInitFringeWidth = 1.0f;

// mCachedPoints and mCachedPaths refer to lists held by mFlattener, so mFlattener has to be
// declared before them: members are initialised in declaration order.
ShapeCache::ShapeCache(DrawableShape* owner)
    : mShape(nullptr),
      mDrawable(owner),
      mCachedFringeWidth(0.0f),
      mCachedStrokeWidth(0.0f),
      mFlattener(std::make_unique<FlattenShape>()),
      mVertexBlock(0, 0),
      mCachedBounds(0.0f, 0.0f, 0.0f, 0.0f),
      mCachedPoints(mFlattener->getPoints()),
      mCachedPaths(mFlattener->getPaths()) {}

// The block is given back through the drawable, so the drawable must still be alive when its cache
// is destroyed.
ShapeCache::~ShapeCache() {
    if (ShapeVertexBuffer* buffer = getCachedVertices()) {
        buffer->removeShaderVertices(&mVertexBlock);
    }
}

bool ShapeCache::cacheShape(bool) {
    return false;
}

ShapeVertexBuffer* ShapeCache::getCachedVertices() {
    return mDrawable != nullptr ? mDrawable->getVertexBuffer() : nullptr;
}

Rect ShapeCache::getCachedBounds() {
    // An all-zero rectangle stands for bounds not yet known, and the shape's own box is used then.
    // Once bounds are set they are returned unchanged until includeRun() replaces them.
    if (mCachedBounds == Rect(0.0f, 0.0f, 0.0f, 0.0f) && mDrawable != nullptr &&
        mDrawable->getContentShape() != nullptr) {
        mCachedBounds = mDrawable->getContentShape()->getBbox();
    }
    return mCachedBounds;
}

void ShapeCache::calculateCachedPathLengths() {
    std::vector<PathFlattenPoint>& points = *mCachedPoints;
    for (PathCache& path : *mCachedPaths) {
        if (path.mCount <= 0) {
            continue;
        }
        PathFlattenPoint* pts = &points[static_cast<size_t>(path.mFirst)];
        // A last point equal to the first would give a segment without direction, so it is dropped
        // and the path is marked closed. A single point equals itself, which leaves a count of 0
        // and makes the next test necessary.
        if (Vec2::equalWithTolerance(pts[path.mCount - 1].mPoint, pts[0].mPoint, 1e-6f)) {
            --path.mCount;
            path.mClosed = true;
        }
        if (path.mCount <= 0) {
            continue;
        }
        // Starting with the last and first points lets one loop cover the wrap-around. Each point
        // stores the unit direction and length to its successor. For a 10 by 10 square given as
        // five points, four remain, and the last one holds the segment back to the start.
        PathFlattenPoint* p0 = &pts[path.mCount - 1];
        PathFlattenPoint* p1 = &pts[0];
        for (int i = 0; i < path.mCount; ++i) {
            p0->mDirX = p1->mPoint.x - p0->mPoint.x;
            p0->mDirY = p1->mPoint.y - p0->mPoint.y;
            p0->mLength = Vec2::normalize(&p0->mDirX, &p0->mDirY);
            p0 = p1;
            ++p1;
        }
    }
}

// Needs the directions and lengths from calculateCachedPathLengths(). It can run again with
// another width or join, since the results of an earlier run are overwritten.
void ShapeCache::calculateJoins(std::vector<PathCache>* paths, std::vector<PathFlattenPoint>* points, float w,
                                int join, float miterLimit) {
    const float iw = w > 0.0f ? 1.0f / w : 0.0f;
    for (PathCache& path : *paths) {
        path.mBevelCount = 0;
        path.mConvex = false;
        if (path.mCount <= 0) {
            continue;
        }
        PathFlattenPoint* pts = &(*points)[static_cast<size_t>(path.mFirst)];
        PathFlattenPoint* p0 = &pts[path.mCount - 1];
        PathFlattenPoint* p1 = &pts[0];
        int left = 0;
        for (int i = 0; i < path.mCount; ++i) {
            const float dlx0 = p0->mDirY;
            const float dly0 = -p0->mDirX;
            const float dlx1 = p1->mDirY;
            const float dly1 = -p1->mDirX;
            p1->mExtrudeX = (dlx0 + dlx1) * 0.5f;
            p1->mExtrudeY = (dly0 + dly1) * 0.5f;
            const float dmr2 = p1->mExtrudeX * p1->mExtrudeX + p1->mExtrudeY * p1->mExtrudeY;
            // The averaged normal is stretched so that it reaches the mitre point at unit width.
            // Normals (0, -1) and (1, 0) average to (0.5, -0.5) with dmr2 0.5, and scaling by 2
            // gives (1, -1). The cap of 600 limits spikes where the path almost turns back, and a
            // full reversal is left unscaled.
            if (dmr2 > 0.000001f) {
                const float scale = std::min(1.0f / dmr2, 600.0f);
                p1->mExtrudeX *= scale;
                p1->mExtrudeY *= scale;
            }
            // Only the corner mark survives; the turn and bevel flags of an earlier run would
            // otherwise add up.
            p1->mFlags &= kCorner;
            const float cross = p1->mDirX * p0->mDirY - p0->mDirX * p1->mDirY;
            if (cross > 0.0f) {
                ++left;
                p1->mFlags |= kLeft;
            }
            // The mitre reaches 1 / √dmr2 widths, and the inner side must bevel if that exceeds
            // the shorter neighbouring segment. At a right angle with w = 10, a shortest segment
            // of 20 gives limit 2 and 0.5 · 4 ≥ 1, so no bevel; a segment of 5 falls to the floor
            // of 1.01 and bevels.
            const float limit = std::max(1.01f, std::min(p0->mLength, p1->mLength) * iw);
            if (dmr2 * limit * limit < 1.0f) {
                p1->mFlags |= kInnerBevel;
            }
            // Points not marked as corners never get this bevel, which keeps flattened curves
            // smooth. Joins 0 and 1 bevel every corner; other joins do so only past the mitre
            // limit.
            if ((p1->mFlags & kCorner) != 0 &&
                (dmr2 * miterLimit * miterLimit < 1.0f || join == 1 || join == 0)) {
                p1->mFlags |= kBevel;
            }
            if ((p1->mFlags & (kBevel | kInnerBevel)) != 0) {
                ++path.mBevelCount;
            }
            p0 = p1;
            ++p1;
        }
        // Convex means that every point turns left, so one straight or right-turning point is
        // enough to clear it.
        path.mConvex = left == path.mCount;
    }
}

// Gives the two edge points of a join on one side. An inner bevel offsets p1 along the normal of
// each segment separately; otherwise both results are the same mitre point. A negative w selects
// the opposite side, as bevelJoins() does with -rw.
void ShapeCache::chooseBevel(bool innerBevel, const PathFlattenPoint& p0, const PathFlattenPoint& p1, float w,
                             float* x0, float* y0, float* x1, float* y1) {
    if (innerBevel) {
        *x0 = p1.mPoint.x + p0.mDirY * w;
        *y0 = p1.mPoint.y - p0.mDirX * w;
        *x1 = p1.mPoint.x + p1.mDirY * w;
        *y1 = p1.mPoint.y - p1.mDirX * w;
    } else {
        *x0 = p1.mPoint.x + p1.mExtrudeX * w;
        *y0 = p1.mPoint.y + p1.mExtrudeY * w;
        *x1 = *x0;
        *y1 = *y0;
    }
}

// Writes 8 vertices for a bevelled join and 10 for a mitred one, and returns the index after them,
// so the block must have room for 10 per join. The first pair ends the incoming segment and the
// last pair starts the outgoing one. On a left turn the lw side is the inner one, otherwise the rw
// side.
int ShapeCache::bevelJoins(ShapeVertexWriter& out, int i, const PathFlattenPoint& p0, const PathFlattenPoint& p1,
                           float lw, float rw, float lu, float ru, float) {
    const float px = p1.mPoint.x;
    const float py = p1.mPoint.y;
    const float dlx0 = p0.mDirY;
    const float dly0 = -p0.mDirX;
    const float dlx1 = p1.mDirY;
    const float dly1 = -p1.mDirX;
    const bool inner = (p1.mFlags & kInnerBevel) != 0;
    const bool bevel = (p1.mFlags & kBevel) != 0;
    if ((p1.mFlags & kLeft) != 0) {
        float lx0, ly0, lx1, ly1;
        chooseBevel(inner, p0, p1, lw, &lx0, &ly0, &lx1, &ly1);
        i = out.put(i, lx0, ly0, lu);
        i = out.put(i, px - dlx0 * rw, py - dly0 * rw, ru);
        if (bevel) {
            i = out.put(i, lx0, ly0, lu);
            i = out.put(i, px - dlx0 * rw, py - dly0 * rw, ru);
            i = out.put(i, lx1, ly1, lu);
            i = out.put(i, px - dlx1 * rw, py - dly1 * rw, ru);
        } else {
            const float rx0 = px - p1.mExtrudeX * rw;
            const float ry0 = py - p1.mExtrudeY * rw;
            // The mitre tip is built around the centre point, whose 0.5 places it midway across
            // the stroke.
            i = out.put(i, px, py, 0.5f);
            i = out.put(i, px - dlx0 * rw, py - dly0 * rw, ru);
            i = out.put(i, rx0, ry0, ru);
            i = out.put(i, rx0, ry0, ru);
            i = out.put(i, px, py, 0.5f);
            i = out.put(i, px - dlx1 * rw, py - dly1 * rw, ru);
        }
        i = out.put(i, lx1, ly1, lu);
        i = out.put(i, px - dlx1 * rw, py - dly1 * rw, ru);
    } else {
        float rx0, ry0, rx1, ry1;
        chooseBevel(inner, p0, p1, -rw, &rx0, &ry0, &rx1, &ry1);
        i = out.put(i, px + dlx0 * lw, py + dly0 * lw, lu);
        i = out.put(i, rx0, ry0, ru);
        if (bevel) {
            i = out.put(i, px + dlx0 * lw, py + dly0 * lw, lu);
            i = out.put(i, rx0, ry0, ru);
            i = out.put(i, px + dlx1 * lw, py + dly1 * lw, lu);
            i = out.put(i, rx1, ry1, ru);
        } else {
            const float lx0 = px + p1.mExtrudeX * lw;
            const float ly0 = py + p1.mExtrudeY * lw;
            i = out.put(i, px + dlx0 * lw, py + dly0 * lw, lu);
            i = out.put(i, px, py, 0.5f);
            i = out.put(i, lx0, ly0, lu);
            i = out.put(i, lx0, ly0, lu);
            i = out.put(i, px + dlx1 * lw, py + dly1 * lw, lu);
            i = out.put(i, px, py, 0.5f);
        }
        i = out.put(i, px + dlx1 * lw, py + dly1 * lw, lu);
        i = out.put(i, rx1, ry1, ru);
    }
    return i;
}

// Returns false when existing vertices can stay, and true when the block has been released and the
// caller must build it again. Requires a drawable that has a vertex buffer.
bool ShapeCache::flattenContentShape(bool force, float inverseScale) {
    mShape = mDrawable->getContentShape();
    if (mShape != nullptr) {
        mShape->commitShape();
    }

    ShapeVertexBuffer* buffer = getCachedVertices();
    if (!buffer->empty() && !force) {
        return false;
    }

    mFlattener->clear();
    mFlattener->flatten(mShape, inverseScale);
    // Has to follow flatten(), which refills the lists that mCachedPoints and mCachedPaths refer
    // to.
    calculateCachedPathLengths();
    buffer->removeShaderVertices(&mVertexBlock);
    return true;
}

void ShapeCache::allocateBlock(int size) {
    ShapeVertexBuffer* buffer = getCachedVertices();
    // The writer is reset first, so a missing buffer or an empty block leaves none from an earlier
    // allocation in use.
    mWriter = ShapeVertexWriter();
    if (buffer == nullptr) {
        return;
    }
    // The old range is released while the block still describes it; only then may its size change.
    // The start is read after the new allocation.
    buffer->removeShaderVertices(&mVertexBlock);
    mVertexBlock.setSize(std::max(size, 0));
    buffer->allocShaderVertices(&mVertexBlock);
    if (mVertexBlock.getSize() > 0) {
        mWriter = ShapeVertexWriter(buffer->getShaderVertex(mVertexBlock.getStart()), mVertexBlock.getStart(),
                                    mVertexBlock.getEnd());
    }
}

void ShapeCache::includeRun(int first, int count, bool& started) {
    // first counts from the start of the block, while the writer takes positions in the whole
    // buffer: with a block at 100, first 4 and count 3 read vertices 104 to 106.
    const int begin = mVertexBlock.getStart() + first;
    for (int i = begin; i < begin + count; ++i) {
        const ShapeBufferVertex* v = mWriter.at(i);
        if (v == nullptr) {
            continue;
        }
        // The first vertex found replaces the old bounds instead of widening them. The caller
        // passes the same started flag for all runs of a shape so that later runs extend the box.
        if (!started) {
            mCachedBounds = Rect(v->x, v->y, 0.0f, 0.0f);
            started = true;
        } else {
            mCachedBounds.include(Vec2(v->x, v->y));
        }
    }
}

void ShapeCache::finishBlock(const char* what) {
    if (mWriter.overflowed()) {
        JWLogError("%s: vertex block overflow", what);
    }
    mWriter = ShapeVertexWriter();
}

} // namespace Core
} // namespace Orvane
