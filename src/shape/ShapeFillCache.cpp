/*
 * Turns the owner's flattened contours into fill vertices in one block of the owner's vertex
 * array. A rebuild runs in a fixed order: flatten, classify joins, reserve a block by an upper
 * bound, write fan and fringe per contour, measure the bounds, then append the cover rectangle
 * derived from them. Run offsets are stored relative to the block start, and ShapePainter draws
 * from them.
 */
#include "shape/ShapeFillCache.h"

#include "shape/DrawableShape.h"
#include "shape/Shape.h"

namespace Orvane {
namespace Core {

ShapeFillCache::ShapeFillCache(DrawableShape* owner) : ShapeCache(owner) {}

bool ShapeFillCache::cacheShape(bool force) {
    if (mDrawable == nullptr) {
        return false;
    }
    const float inverseScale = mDrawable->getInverseScale();
    // The inverse scale turns screen pixels into shape units: 1 pixel at an inverse scale of 0.5
    // is 0.5 units.
    const float fringe = mInitFringeWidth * inverseScale;
    mCachedFringeWidth = fringe;
    if (!flattenContentShape(force, inverseScale)) {
        return false;
    }

    const bool antiAlias = mDrawable->isAntiAlias();
    const float w = antiAlias ? fringe : 0.0f;
    calculateJoins(mCachedPaths, mCachedPoints, w, 2, 2.4f);

    // An upper bound, since mWriter drops anything past the block. A counted bevel adds at most
    // one fan vertex and eight strip vertices, within the twelve allowed. With 4 points, one bevel
    // and anti-aliasing the size is 6 + 4 + 2 * (4 + 6 + 1) = 32, while at most 5 + 18 + 6 = 29
    // are written.
    int size = 6;
    for (const PathCache& path : *mCachedPaths) {
        size += path.mCount;
        if (antiAlias) {
            size += 2 * (path.mCount + 6 * path.mBevelCount + 1);
        }
    }
    allocateBlock(size);

    const bool convex = mCachedPaths->size() == 1 && mCachedPaths->front().mConvex;
    const float woff = 0.5f * fringe;
    const int blockStart = mVertexBlock.getStart();
    int i = blockStart;
    std::vector<PathFlattenPoint>& points = *mCachedPoints;

    for (PathCache& path : *mCachedPaths) {
        // A contour without points gets empty runs where it stands, so the
        // runs after it keep their places.
        path.mFillOffset = i - blockStart;
        path.mFillCount = 0;
        // Without anti-aliasing, offset and count stay 0, which makes ShapePainter::updateData()
        // look for the cover after the fan instead.
        path.mStrokeOffset = antiAlias ? i - blockStart : 0;
        path.mStrokeCount = 0;
        if (path.mCount <= 0) {
            continue;
        }
        const PathFlattenPoint* pts = &points[static_cast<size_t>(path.mFirst)];

        // Fill fan.
        int start = i;
        if (antiAlias) {
            const PathFlattenPoint* p0 = &pts[path.mCount - 1];
            const PathFlattenPoint* p1 = &pts[0];
            for (int j = 0; j < path.mCount; ++j) {
                const float px = p1->mPoint.x;
                const float py = p1->mPoint.y;
                // A beveled left turn needs one vertex at the extrusion point; any other beveled
                // corner takes the offset normals of both its segments.
                if ((p1->mFlags & kBevel) != 0) {
                    if ((p1->mFlags & kLeft) != 0) {
                        i = mWriter.put(i, px + p1->mExtrudeX * woff, py + p1->mExtrudeY * woff, 0.5f);
                    } else {
                        i = mWriter.put(i, px + p0->mDirY * woff, py - p0->mDirX * woff, 0.5f);
                        i = mWriter.put(i, px + p1->mDirY * woff, py - p1->mDirX * woff, 0.5f);
                    }
                } else {
                    i = mWriter.put(i, px + p1->mExtrudeX * woff, py + p1->mExtrudeY * woff, 0.5f);
                }
                p0 = p1;
                ++p1;
            }
        } else {
            for (int j = 0; j < path.mCount; ++j) {
                i = mWriter.put(i, pts[j].mPoint.x, pts[j].mPoint.y, 0.5f);
            }
        }
        path.mFillOffset = start - blockStart;
        path.mFillCount = i - start;

        // Anti-alias fringe.
        if (antiAlias) {
            // With a fringe of 1 the strip runs from 1.5 inside to 0.5 outside, so u reaches 0.5
            // at the fan's edge, 0.5 inside. A single convex contour starts its strip right at
            // that edge, with u 0.5.
            float lw = fringe + woff;
            const float rw = fringe - woff;
            float lu = 0.0f;
            const float ru = 1.0f;
            if (convex) {
                lw = woff;
                lu = 0.5f;
            }
            start = i;
            const PathFlattenPoint* p0 = &pts[path.mCount - 1];
            const PathFlattenPoint* p1 = &pts[0];
            for (int j = 0; j < path.mCount; ++j) {
                if ((p1->mFlags & (kBevel | kInnerBevel)) != 0) {
                    i = bevelJoins(mWriter, i, *p0, *p1, lw, rw, lu, ru, fringe);
                } else {
                    i = mWriter.put(i, p1->mPoint.x + p1->mExtrudeX * lw, p1->mPoint.y + p1->mExtrudeY * lw, lu);
                    i = mWriter.put(i, p1->mPoint.x - p1->mExtrudeX * rw, p1->mPoint.y - p1->mExtrudeY * rw, ru);
                }
                p0 = p1;
                ++p1;
            }
            // The strip closes on copies of its first two vertices, read back because a join at
            // the first point may have written something other than the plain pair.
            const ShapeBufferVertex* v0 = mWriter.at(start);
            const ShapeBufferVertex* v1 = mWriter.at(start + 1);
            i = mWriter.put(i, v0 != nullptr ? v0->x : 0.0f, v0 != nullptr ? v0->y : 0.0f, lu);
            i = mWriter.put(i, v1 != nullptr ? v1->x : 0.0f, v1 != nullptr ? v1->y : 0.0f, ru);
            path.mStrokeOffset = start - blockStart;
            path.mStrokeCount = i - start;
        }
    }

    // Bounds of every fan and fringe, in contour order.
    mCachedBounds = Rect(0.0f, 0.0f, 0.0f, 0.0f);
    bool started = false;
    for (const PathCache& path : *mCachedPaths) {
        includeRun(path.mFillOffset, path.mFillCount, started);
        includeRun(path.mStrokeOffset, path.mStrokeCount, started);
    }

    // Cover rectangle: the bounds grown by one unit, two triangles.
    const float x = mCachedBounds.x;
    const float y = mCachedBounds.y;
    const float bw = mCachedBounds.z;
    const float bh = mCachedBounds.w;
    // Must directly follow the last run, where the painter expects it. Bounds of x 10, y 20, width
    // 30, height 40 give a cover from (9, 19) to (41, 61).
    i = mWriter.put(i, x - 1.0f, y + bh + 1.0f, 0.5f);
    i = mWriter.put(i, x + bw + 1.0f, y + bh + 1.0f, 0.5f);
    i = mWriter.put(i, x + bw + 1.0f, y - 1.0f, 0.5f);
    i = mWriter.put(i, x - 1.0f, y + bh + 1.0f, 0.5f);
    i = mWriter.put(i, x + bw + 1.0f, y - 1.0f, 0.5f);
    i = mWriter.put(i, x - 1.0f, y - 1.0f, 0.5f);
    finishBlock("ShapeFillCache");
    return true;
}

} // namespace Core
} // namespace Orvane
