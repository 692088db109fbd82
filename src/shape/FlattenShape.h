#pragma once

#include <cstdint>
#include <vector>

#include "foundation/Vec2.h"

namespace Orvane {
namespace Core {

class Path;
class Shape;

// One flattened point. Flags: 1 corner (segment end), 2 left turn, 4 bevel,
// 8 inner bevel; the join data are filled by the stroke and fill builders.
struct PathFlattenPoint {
    Vec2 mPoint;
    float mDirX = 0.0f;
    float mDirY = 0.0f;
    float mLength = 0.0f;
    float mExtrudeX = 0.0f;
    float mExtrudeY = 0.0f;
    int32_t mFlags = 0;

    PathFlattenPoint() = default;
    PathFlattenPoint(float x, float y, int32_t flags) : mPoint(x, y), mFlags(flags) {}
};

// One contour: a slice of the point array and what the painter needs of it.
struct PathCache {
    int32_t mFirst = 0;
    int32_t mCount = 0;
    bool mClosed = false;
    int32_t mBevelCount = 0;
    int32_t mFillOffset = 0;
    int32_t mFillCount = 0;
    int32_t mStrokeOffset = 0;
    int32_t mStrokeCount = 0;
    // Wanted orientation: 1 solid, 2 hole.
    int32_t mWinding = 1;
    bool mConvex = false;

    explicit PathCache(int32_t first) : mFirst(first) {}
};

// Turns the paths of a shape into point runs by adaptive midpoint
// subdivision, merges coincident points, detects closing duplicates and
// orients each contour as its path's direction asks.
class FlattenShape {
public:
    FlattenShape() = default;
    virtual ~FlattenShape() = default;

    void setFlattenPercision(float precision) { mFlattenPercision = precision; }
    float getFlattenPercision() const { return mFlattenPercision; }

    // Appends the contours of the shape; call clear() first for fresh output.
    // The tolerance is the precision times scale.
    void flatten(Shape* shape, float scale);
    std::vector<PathFlattenPoint>* getPoints() { return &mPoints; }
    std::vector<PathCache>* getPaths() { return &mPaths; }
    void clear();

    // Steps of flatten.
    void flattenPath(Path* path, float scale);
    void addPath();
    void addPoint(const Vec2& p, int flags);
    void tesselateBezierS(const Vec2& p0, const Vec2& p1, const Vec2& p2, int level, int flags, float scale);
    void tesselateBezierS(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, int level, int flags,
                          float scale);
    void pathWinding(int winding);
    void closePath();
    float polyAreaS(int first, int count) const;
    void polyReverseS(int first, int count);

private:
    float mFlattenPercision = 0.25f;
    std::vector<PathFlattenPoint> mPoints;
    std::vector<PathCache> mPaths;
};

} // namespace Core
} // namespace Orvane
