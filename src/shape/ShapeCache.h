#pragma once

#include <memory>
#include <vector>

#include "foundation/Range.h"
#include "foundation/Rect.h"
#include "shape/FlattenShape.h"
#include "shape/ShapeVertexBuffer.h"

namespace Orvane {
namespace Core {

class DrawableShape;
class Shape;

// Writes vertices into one block of a vertex array by absolute array index.
// Writes outside the block are dropped and remembered, so a builder can never
// touch another builder's vertices.
class ShapeVertexWriter {
public:
    ShapeVertexWriter() = default;
    ShapeVertexWriter(ShapeBufferVertex* blockBase, int begin, int end)
        : mBase(blockBase), mBegin(begin), mEnd(end) {}

    // Writes (x, y, 0, u, v, 1) at index; returns index + 1.
    int put(int index, float x, float y, float u, float v = 1.0f) {
        if (mBase != nullptr && index >= mBegin && index < mEnd) {
            ShapeBufferVertex::SetVertex(mBase + (index - mBegin), x, y, u, v);
        } else {
            mOverflow = true;
        }
        return index + 1;
    }
    // The vertex at an absolute index inside the block, else null.
    const ShapeBufferVertex* at(int index) const {
        return (mBase != nullptr && index >= mBegin && index < mEnd) ? mBase + (index - mBegin) : nullptr;
    }
    bool overflowed() const { return mOverflow; }

private:
    ShapeBufferVertex* mBase = nullptr;
    int mBegin = 0;
    int mEnd = 0;
    bool mOverflow = false;
};

// Base of the fill and stroke geometry builders of a drawable shape. It owns
// the flattener, holds this builder's block of the owner's vertex array and
// supplies the steps both builders share: segment directions and lengths,
// join classification and the vertex runs of bevel and miter joins.
//
// Point flags: 1 corner, 2 left turn, 4 bevel (outer side beveled or
// rounded), 8 inner bevel (the inner side cannot use the miter point).
class ShapeCache {
public:
    enum PointFlag {
        kCorner = 1,
        kLeft = 2,
        kBevel = 4,
        kInnerBevel = 8,
    };

    // Anti-alias fringe width in screen pixels.
    static float mInitFringeWidth;

    explicit ShapeCache(DrawableShape* owner);
    // Removes this builder's block from the owner's vertex array.
    virtual ~ShapeCache();

    ShapeCache(const ShapeCache&) = delete;
    ShapeCache& operator=(const ShapeCache&) = delete;

    // Rebuilds the geometry; the base builds nothing and returns false.
    virtual bool cacheShape(bool force);

    std::vector<PathFlattenPoint>* getCachedPoints() { return mCachedPoints; }
    std::vector<PathCache>* getCachedPaths() { return mCachedPaths; }
    Range* getVertexBlock() { return &mVertexBlock; }
    float getCachedStrokeWidth() const { return mCachedStrokeWidth; }
    float getCachedFringeWidth() const { return mCachedFringeWidth; }
    FlattenShape* getFlattener() { return mFlattener.get(); }
    // The owner's vertex array (null without an owner).
    ShapeVertexBuffer* getCachedVertices();
    // Bounds of the vertices of the last rebuild; before any rebuild, the
    // bounding box of the owner's content shape.
    Rect getCachedBounds();

    // Drops closing duplicates again, then stores for every point its unit
    // direction and distance to the next point of its contour.
    void calculateCachedPathLengths();
    // Extrusion vectors and join flags of every point, bevel counts and
    // convexity of every contour, for a half width w.
    void calculateJoins(std::vector<PathCache>* paths, std::vector<PathFlattenPoint>* points, float w, int join,
                        float miterLimit);
    // The two outer points of a join at p1: the two offset normals for an
    // inner bevel, otherwise the miter point twice.
    static void chooseBevel(bool innerBevel, const PathFlattenPoint& p0, const PathFlattenPoint& p1, float w,
                            float* x0, float* y0, float* x1, float* y1);
    // Writes the strip fragment of a bevel or miter join at p1 from index on;
    // returns the index after the last vertex (8 or 10 vertices).
    static int bevelJoins(ShapeVertexWriter& out, int index, const PathFlattenPoint& p0, const PathFlattenPoint& p1,
                          float lw, float rw, float lu, float ru, float fringe);

protected:
    // Takes the owner's content shape (committed) and, unless the owner's
    // vertex array holds vertices and force is off, flattens it at
    // inverseScale, measures its segments and removes this builder's old
    // block. False when it left the geometry as it was.
    bool flattenContentShape(bool force, float inverseScale);
    // Removes the old block, allocates one of the given size and points the
    // writer at it.
    void allocateBlock(int size);
    // Bounds of the runs [first, first + count) of the written block.
    void includeRun(int first, int count, bool& started);
    // Ends the writes of a rebuild: logs when the emitters wrote past the
    // block (never expected) and drops the writer, whose pointer the next
    // allocation in the shared array may invalidate.
    void finishBlock(const char* what);

    Shape* mShape;
    DrawableShape* mDrawable;
    float mCachedFringeWidth;
    float mCachedStrokeWidth;
    std::unique_ptr<FlattenShape> mFlattener;
    Range mVertexBlock;
    Rect mCachedBounds;
    std::vector<PathFlattenPoint>* mCachedPoints;
    std::vector<PathCache>* mCachedPaths;
    ShapeVertexWriter mWriter;
};

} // namespace Core
} // namespace Orvane
