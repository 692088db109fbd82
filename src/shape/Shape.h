#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "foundation/Affine.h"
#include "foundation/Mat4.h"
#include "foundation/Rect.h"
#include "foundation/Vec2.h"
#include "shape/CacheableObject.h"
#include "shape/Path.h"

namespace Orvane {
namespace Core {

// Corners that roundRect rounds.
enum RoundRectType : int {
    RoundRectNone = 0,
    RoundRectTopLeft = 1,     // (x, y)
    RoundRectTopRight = 2,    // (x + w, y)
    RoundRectBottomLeft = 4,  // (x, y + h)
    RoundRectBottomRight = 8, // (x + w, y + h)
    RoundRectAll = 15,
};

// The vector geometry the engine draws: owned path contours plus a builder
// of drawing commands. Arc angles are radians; rotations degrees.
class Shape : public CacheableObject {
public:
    Shape();
    Shape(const Shape& other);
    Shape& operator=(const Shape& other);
    ~Shape() override;

    void clear();
    Shape* duplicate() const;
    void copy(Shape* other);

    // Creators; the caller owns the result.
    static Shape* create();
    static Shape* createRect(const Rect& r);
    static Shape* createRect(float x, float y, float w, float h);
    static Shape* createRoundRect(float x, float y, float w, float h, float radius, RoundRectType corners);
    static Shape* createArc(float cx, float cy, float radius, float a0, float a1, int dir);
    static Shape* createCircle(Vec2 center, float radius);
    static Shape* createCircle(float cx, float cy, float radius);
    static Shape* createEllipse(Vec2 center, float rx, float ry);
    static Shape* createEllipse(float cx, float cy, float rx, float ry);
    static Shape* createSegmentCircle(Vec2 center, float radius, int count);
    static Shape* createLine(const Vec2& a, const Vec2& b);
    static Shape* createLine(float x1, float y1, float x2, float y2);

    // Drawing commands; those needing a current path are ignored without one.
    void moveTo(float x, float y);
    void moveTo(Vec2 p);
    void lineTo(float x, float y);
    void lineTo(Vec2 p);
    void bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void bezierTo(Vec2 c1, Vec2 c2, Vec2 p);
    void quadTo(float cx, float cy, float x, float y);
    void quadTo(Vec2 c, Vec2 p);
    // Tangent arc of the corner (current point, (x1, y1), (x2, y2)).
    void arcTo(float x1, float y1, float x2, float y2, float radius);
    // dir 2 sweeps with increasing angle, 1 with decreasing angle.
    void arc(float cx, float cy, float radius, float a0, float a1, int dir);
    void closePath();
    void rect(float x, float y, float w, float h);
    void rect(const Rect& r);
    void roundRect(float x, float y, float w, float h, float radius, RoundRectType corners);
    void roundRect(const Rect& r, float radius, RoundRectType corners);
    void ellipse(float cx, float cy, float rx, float ry);
    void ellipse(Vec2 center, float rx, float ry);
    void circle(float cx, float cy, float r);
    void circle(Vec2 center, float r);
    void segmentCircle(Vec2 center, float radius, int count);
    void lineStrip(const std::vector<Vec2>& points);
    void smoothLineStrip(const std::vector<Vec2>& points, bool closed, float error);
    // Takes ownership; logs "path is nullptr" for no path.
    void appendPath(Path* path);

    Path2Direction getBackPathDirection() const;
    void setBackPathDirection(Path2Direction direction);
    void setBackPathDirection();
    void setPathDirection(Path2Direction direction, unsigned index);

    // Transformations about the origin.
    void applyMatrix(Mat4* m);
    void rotate(float degrees);
    void translate(float x, float y);
    // (x, y) becomes (sx·x, sy·y).
    void scale(float sx, float sy);
    void transform(Affine m);

    const std::vector<Path*>& getPaths() const { return mPaths; }
    Rect getBbox();
    float getLength();
    // Brings the cache up to date; true when it recomputed.
    bool commitShape();
    void markShapeDirty();
    void markShapePathDirty(size_t index);

    // (first shape, second shape) at a fraction of the total length.
    std::pair<Shape*, Shape*> split(float t);
    // The part between two fractions; an empty shape for broken arguments.
    Shape* split(float start, float end);

    // Adds the paths of a mask JSON array; entries it cannot use are skipped.
    void addPathFromJson(const rapidjson::Value& value);

    void cache() override;

private:
    void transformPaths(const Affine& m);
    int findPath(float t, float* local) const;

    std::vector<Path*> mPaths;
    std::vector<float> mPathLengths;
    std::vector<float> mPathRatios;
    float mLength = 0.0f;
    Rect mBbox;
    Path* mCurrentPath = nullptr;
};

} // namespace Core
} // namespace Orvane
