#pragma once

#include <utility>
#include <vector>

#include "shape/Line.h"

namespace Orvane {
namespace Core {

// Quadratic (order 2) or cubic (order 3) Bézier segment. Its derived data
// (derivative points, bounding box, length) are rebuilt at once by every
// constructor and geometric operation, so a curve is normally clean.
class Bezier : public Line {
public:
    // Quadratic.
    Bezier(float x1, float y1, float x2, float y2, float x3, float y3);
    Bezier(const Vec2& p0, const Vec2& p1, const Vec2& p2);
    // Cubic.
    Bezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
    Bezier(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3);
    // Three or four points; another count is reported and gives a cubic
    // collapsed onto the first point (or the origin).
    explicit Bezier(const std::vector<Vec2>& points);
    ~Bezier() override = default;

    // --- segment interface ---
    void cache() override;
    Rect getBbox() override;
    Vec2 get(float t) const override;
    Vec2 point(int index) const override;
    // Made from the control points only: its range is [0, 1].
    Line* duplicate() const override;
    // Hits are table entries (151) strictly nearer than error.
    bool on(const Vec2& p, float* t, float error) override;
    Vec2 project(const Vec2& p, float* t, float* distance) override;
    // Unit normal; where the derivative vanishes, the chord's normal, and
    // (0, 0) for a curve whose points all coincide.
    Vec2 normal(float t) override;
    bool overlaps(Line* other) override;
    float length() override;
    // de Casteljau split for 0 < t < 1.
    LinePair split(float t) override;
    void transform(Affine m) override;
    void offset(const Vec2& v) override;
    void rotate(const Vec2& centre, float degrees) override;
    void scale(float factor) override;
    // The curve read as a value graph through getLut(precision) chords.
    float getTForX(float x, int precision) override;
    // Self-intersection when other is null.
    void intersects(Line* other, std::vector<Vec2>& out) override;
    bool isBezier() const override;

    // --- curve members ---
    Vec2 compute(float t) const;
    // From the derivative points of the last cache rebuild.
    Vec2 derivative(float t) const;
    static Vec2 derivative(float t, Bezier* curve);
    // n + 1 points at t = k / n; valid until the next call or change.
    const std::vector<Vec2>& getLut(int n);
    // Per-axis extremum parameters (x then y), sorted; values (may be null)
    // receives both axes merged in ascending order without repeats.
    void extrema(std::vector<std::vector<float>>& perAxis, std::vector<float>* values);
    // Appends the de Casteljau points for t (6 for a quadratic, 10 for a cubic).
    void hull(float t, std::vector<Vec2>& out) const;
    bool computeDirection() const;
    void inflections(std::vector<float>& out) const;
    // A new cubic through the same quadratic curve; null for a cubic.
    Bezier* raise() const;
    const std::vector<std::vector<Vec2>>& getDerivativePoints() const { return mDerivativePoints; }

    // --- reduction and intersections ---
    bool simple();
    // Replaces out's content by simple pieces (owned by the caller).
    void reduce(std::vector<Bezier*>& out);
    // Appends (t on this curve, fraction along p1-p2) for every crossing.
    void lineCurveIntersects(const Vec2& p1, const Vec2& p2, std::vector<Vec2>& out);
    static void curveIntersects(const std::vector<Bezier*>& list1, const std::vector<Bezier*>& list2,
                                std::vector<Vec2>& out);
    void selfIntersects(std::vector<Vec2>& out);

    // --- curves through points ---
    static void getABC(int n, const Vec2& S, const Vec2& B, const Vec2& E, Vec2& A, Vec2& outB, Vec2& C,
                       float t);
    static Bezier* quadraticFromPoints(const Vec2& p1, const Vec2& p2, const Vec2& p3, float t = 0.5f);
    // For 0 < t < 1; null (reported) otherwise.
    static Bezier* cubicFromPoints(const Vec2& S, const Vec2& B, const Vec2& E, float t = 0.5f);

private:
    void rebuild();

    std::vector<std::vector<Vec2>> mDerivativePoints;
    std::vector<Vec2> mLut;
};

// (minimum, maximum) of coordinate d (0 x, 1 y) over the parameters in list;
// 0 and 1 are added to the list when absent.
std::pair<float, float> get_minmax(Line* curve, int d, std::vector<float>& list);

} // namespace Core
} // namespace Orvane
