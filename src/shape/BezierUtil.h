#pragma once

#include <vector>

#include "foundation/Vec2.h"

namespace Orvane {
namespace Core {

class Bezier;
class Line;

// Numerical helpers of Bézier curves. Stateless. Outputs are cleared first,
// except pair_iteration, which appends. A filtered list keeps only values in
// [0, 1] (inclusive), in computing order.
namespace BezierUtil {

using DerivativeFunction = Vec2 (*)(float t, Bezier* curve);

bool approximately(float a, float b, float precision);
// m <= v <= M, or v within 1e-6 of either bound.
bool between(float v, float m, float M);
// |derivative(t)|.
float arcfn(float t, DerivativeFunction derivative, Bezier* curve);
// Arc length over [0, 1] by 24-point Gauss–Legendre quadrature.
float length(DerivativeFunction derivative, Bezier* curve);
// Signed angle in radians from pa - o to pb - o (counter-clockwise positive, y up).
float angle(const Vec2& o, const Vec2& pa, const Vec2& pb);
// Nearest table entry; the first of equally near entries wins.
Vec2 closest(const std::vector<Vec2>& table, const Vec2& p, float* distance, int* index);
float abcratio(float t, int n);
float abcratio(int n);
float projection_ratio(float t, int n);
float projection_ratio(int n);
// Crossing of two infinite lines; false when parallel.
bool lli8(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, Vec2& out);
// Crossing of two segments (ends included).
bool lli4(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Vec2& p4, Vec2& out);
// A cubic tracing the segment p1-p2; the caller owns it.
Bezier* makeline(const Vec2& p1, const Vec2& p2);
// The points moved so that the line p1-p2 lies on the x axis, p1 at the origin.
void align(const std::vector<Vec2>& points, const Vec2& p1, const Vec2& p2, std::vector<Vec2>& out);
// Parameters where a quadratic or cubic crosses the infinite line p1-p2, filtered.
void roots(const std::vector<Vec2>& points, const Vec2& p1, const Vec2& p2, std::vector<float>& out);
// Roots of a derivative in Bernstein form (2 or 3 coefficients), unfiltered.
void droots(const std::vector<float>& p, std::vector<float>& out);
// Inflection parameters of a cubic, filtered.
void inflection(const std::vector<Vec2>& points, std::vector<float>& out);
// Bounding-box subdivision; appends (t on c1, t on c2) in the ranges the
// segments carry. Halves are made and destroyed here.
void pair_iteration(Line* c1, Line* c2, std::vector<Vec2>& results);

} // namespace BezierUtil

} // namespace Core
} // namespace Orvane
