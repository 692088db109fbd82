/*
 * Builds quadratic and cubic curves and answers queries on them, from points and bounds to
 * splitting and intersections. The constructors and geometric operations set the control points
 * first and then refresh the cached data: derivative points, from these the extrema, and from both
 * the box and the length. To intersect two curves, reduce() cuts them into simple pieces, and
 * pairs that overlap go to BezierUtil::pair_iteration(). Pieces carry their parameter range on the
 * source curve, so a hit reads as a parameter of the whole curve. The caller owns pieces and split
 * halves.
 */
#include "shape/Bezier.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "foundation/Assert.h"
#include "shape/BezierUtil.h"

namespace Orvane {
namespace Core {

namespace {

float coord(const Vec2& p, int d) {
    return d == 0 ? p.x : p.y;
}

// Holds the pieces reduce() hands out until the caller's scope ends.
std::vector<std::unique_ptr<Bezier>> adoptPieces(const std::vector<Bezier*>& pieces) {
    // The same pointers stay usable in the raw list while the returned vector lives. Adopting one
    // list twice would delete its pieces twice.
    return std::vector<std::unique_ptr<Bezier>>(pieces.begin(), pieces.end());
}

} // namespace

Bezier::Bezier(float x1, float y1, float x2, float y2, float x3, float y3)
    : Bezier(Vec2(x1, y1), Vec2(x2, y2), Vec2(x3, y3)) {}

Bezier::Bezier(const Vec2& p0, const Vec2& p1, const Vec2& p2) {
    mPoints = {p0, p1, p2};
    mOrder = 2;
    updateCache();
}

Bezier::Bezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4)
    : Bezier(Vec2(x1, y1), Vec2(x2, y2), Vec2(x3, y3), Vec2(x4, y4)) {}

Bezier::Bezier(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3) {
    mPoints = {p0, p1, p2, p3};
    mOrder = 3;
    updateCache();
}

Bezier::Bezier(const std::vector<Vec2>& points) {
    const size_t size = points.size();
    if (QZ_ASSERT(size == 3 || size == 4)) {
        mPoints = points;
        mOrder = static_cast<int>(size) - 1;
    } else {
        const Vec2 p = points.empty() ? Vec2() : points.front();
        // Four copies keep the point count one above mOrder, so reads at index mOrder stay in
        // range.
        mPoints.assign(4, p);
        mOrder = 3;
    }
    updateCache();
}

void Bezier::cache() {
    mDerivativePoints.clear();
    std::vector<Vec2> current = mPoints;
    float factor = static_cast<float>(mOrder);
    // Each pass takes the differences of neighbouring points times the current degree, which are
    // the control points of the next derivative: x values 0, 5, 0 give 10, -10 and then -20. The
    // result is stored before the swap, which leaves the old points in next.
    while (current.size() > 1) {
        std::vector<Vec2> next;
        next.reserve(current.size() - 1);
        for (size_t j = 0; j + 1 < current.size(); ++j) {
            next.push_back((current[j + 1] - current[j]) * factor);
        }
        mDerivativePoints.push_back(next);
        current.swap(next);
        factor -= 1.0f;
    }

    std::vector<std::vector<float>> perAxis;
    // Needs the derivative points built above. The helpers called from here on read the curve
    // without updateCache(), so the rebuild does not re-enter itself.
    extrema(perAxis, nullptr);
    const std::pair<float, float> xs = get_minmax(this, 0, perAxis[0]);
    const std::pair<float, float> ys = get_minmax(this, 1, perAxis[1]);
    mBbox = Rect(xs.first, ys.first, xs.second - xs.first, ys.second - ys.first);
    mLength = BezierUtil::length(&Bezier::derivative, this);
}

Rect Bezier::getBbox() {
    updateCache();
    return mBbox;
}

float Bezier::length() {
    updateCache();
    return mLength;
}

Vec2 Bezier::get(float t) const {
    return compute(t);
}

Vec2 Bezier::compute(float t) const {
    if (t == 0.0f) {
        return mPoints[0];
    }
    if (t == 1.0f) {
        return mPoints[static_cast<size_t>(mOrder)];
    }
    const float mt = 1.0f - t;
    if (mOrder == 2) {
        const float a = mt * mt;
        const float b = 2.0f * mt * t;
        const float c = t * t;
        return Vec2(a * mPoints[0].x + b * mPoints[1].x + c * mPoints[2].x,
                    a * mPoints[0].y + b * mPoints[1].y + c * mPoints[2].y);
    }
    if (mOrder == 3) {
        const float a = mt * mt * mt;
        const float b = 3.0f * mt * mt * t;
        const float c = 3.0f * mt * t * t;
        const float d = t * t * t;
        return Vec2(a * mPoints[0].x + b * mPoints[1].x + c * mPoints[2].x + d * mPoints[3].x,
                    a * mPoints[0].y + b * mPoints[1].y + c * mPoints[2].y + d * mPoints[3].y);
    }
    return Vec2();
}

Vec2 Bezier::point(int index) const {
    return mPoints[static_cast<size_t>(index)];
}

Line* Bezier::duplicate() const {
    return new Bezier(mPoints);
}

// Evaluates the first derivative as a curve one degree lower, with two control points for a
// quadratic and three for a cubic. It does not refresh the cache, because cache() itself comes
// here through BezierUtil::length().
Vec2 Bezier::derivative(float t) const {
    if (mDerivativePoints.empty()) {
        return Vec2();
    }
    const std::vector<Vec2>& d = mDerivativePoints[0];
    const float mt = 1.0f - t;
    if (d.size() == 2) {
        return d[0] * mt + d[1] * t;
    }
    if (d.size() == 3) {
        return d[0] * (mt * mt) + d[1] * (2.0f * mt * t) + d[2] * (t * t);
    }
    return Vec2();
}

Vec2 Bezier::derivative(float t, Bezier* curve) {
    return curve->derivative(t);
}

const std::vector<Vec2>& Bezier::getLut(int n) {
    // At least one interval, so k / n cannot divide by zero; at k == n it is exactly 1, and the
    // last entry is the end point itself.
    n = std::max(1, n);
    mLut.resize(static_cast<size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) {
        mLut[static_cast<size_t>(k)] = compute(static_cast<float>(k) / static_cast<float>(n));
    }
    return mLut;
}

// Collects per axis the roots of the first derivative and, for a cubic, of the second as well, so
// the lists can hold more than true extrema. The extra samples do not disturb the box and give
// reduce() further places to cut.
void Bezier::extrema(std::vector<std::vector<float>>& perAxis, std::vector<float>* values) {
    perAxis.assign(2, std::vector<float>());
    std::vector<float> roots;
    for (int d = 0; d < 2; ++d) {
        std::vector<float>& axis = perAxis[static_cast<size_t>(d)];
        for (size_t level = 0; level < mDerivativePoints.size() && level < 2; ++level) {
            if (level == 1 && mOrder != 3) {
                break;
            }
            std::vector<float> coefficients;
            for (const Vec2& p : mDerivativePoints[level]) {
                coefficients.push_back(coord(p, d));
            }
            BezierUtil::droots(coefficients, roots);
            for (float t : roots) {
                // droots() does not filter, and a negative discriminant yields NaN; both
                // comparisons fail for it, which keeps NaN out of the sort.
                if (t >= 0.0f && t <= 1.0f) {
                    axis.push_back(t);
                }
            }
        }
        std::sort(axis.begin(), axis.end());
    }
    if (values != nullptr) {
        std::vector<float> merged(perAxis[0]);
        merged.insert(merged.end(), perAxis[1].begin(), perAxis[1].end());
        std::sort(merged.begin(), merged.end());
        values->clear();
        for (float t : merged) {
            // Compared with the last kept value, so 0.5 and 0.5000001 give one entry and reduce()
            // gets no near-empty piece.
            if (values->empty() || t - values->back() > 1e-6f) {
                values->push_back(t);
            }
        }
    }
}

// Appends level by level: for a cubic, indices 0-3 are the control points, 4-6 and 7-8 the
// interpolated levels and 9 the point on the curve. split() relies on this order and on starting
// with an empty vector.
void Bezier::hull(float t, std::vector<Vec2>& out) const {
    std::vector<Vec2> level(mPoints);
    out.insert(out.end(), level.begin(), level.end());
    while (level.size() > 1) {
        std::vector<Vec2> next;
        for (size_t i = 0; i + 1 < level.size(); ++i) {
            next.push_back(Vec2::lerp(level[i], level[i + 1], t));
        }
        out.insert(out.end(), next.begin(), next.end());
        level.swap(next);
    }
}

bool Bezier::computeDirection() const {
    return BezierUtil::angle(mPoints[0], mPoints[static_cast<size_t>(mOrder)], mPoints[1]) > 0.0f;
}

void Bezier::inflections(std::vector<float>& out) const {
    BezierUtil::inflection(mPoints, out);
}

Bezier* Bezier::raise() const {
    if (mOrder != 2) {
        return nullptr;
    }
    const float k = 3.0f;
    // Degree elevation: each inner point lies two thirds of the way from an end point to the old
    // middle point. x values 0, 3, 6 become 0, 2, 4, 6.
    const Vec2 np1 = mPoints[1] * ((k - 1.0f) / k) + mPoints[0] * (1.0f / k);
    const Vec2 np2 = mPoints[2] * ((k - 2.0f) / k) + mPoints[1] * (2.0f / k);
    return new Bezier(mPoints[0], np1, np2, mPoints[2]);
}

bool Bezier::on(const Vec2& p, float* t, float error) {
    const std::vector<Vec2>& lut = getLut(150);
    float sum = 0.0f;
    int hits = 0;
    for (size_t k = 0; k < lut.size(); ++k) {
        if (lut[k].distance(p) < error) {
            sum += static_cast<float>(k) / 150.0f;
            ++hits;
        }
    }
    if (hits == 0) {
        return false;
    }
    if (t != nullptr) {
        *t = sum / static_cast<float>(hits);
    }
    return true;
}

Vec2 Bezier::project(const Vec2& p, float* t, float* distance) {
    const std::vector<Vec2>& lut = getLut(150);
    const float last = 150.0f;
    float dmin = 0.0f;
    int k = 0;
    BezierUtil::closest(lut, p, &dmin, &k);
    // An end entry has a neighbour on one side only, so a search from k - 1 to k + 1 would leave
    // the range of the table; the table result is returned as it is.
    if (k == 0 || k == 150) {
        const float ft = static_cast<float>(k) / last;
        if (t != nullptr) {
            *t = ft;
        }
        if (distance != nullptr) {
            *distance = dmin;
        }
        return compute(ft);
    }
    const float t1 = static_cast<float>(k - 1) / last;
    const float t2 = static_cast<float>(k + 1) / last;
    const float step = 0.1f / last;
    // The fine search covers the two intervals around entry k in tenths of an interval. Starting
    // from dmin + 1 lets a sample win even if rounding leaves all of them slightly farther than
    // the table entry.
    float best = dmin + 1.0f;
    float bestT = t1;
    Vec2 bestPoint = compute(t1);
    for (float ft = t1; ft < t2 + step; ft += step) {
        const Vec2 q = compute(ft);
        const float d = q.distance(p);
        if (d < best) {
            best = d;
            bestT = ft;
            bestPoint = q;
        }
    }
    if (t != nullptr) {
        *t = bestT;
    }
    if (distance != nullptr) {
        *distance = best;
    }
    return bestPoint;
}

Vec2 Bezier::normal(float t) {
    updateCache();
    Vec2 d = derivative(t);
    float len = std::sqrt(d.x * d.x + d.y * d.y);
    if (!(len > 0.0f)) {
        // A vanishing derivative (coincident control points) has no direction:
        // use the chord, and no normal at all for a curve that is one point.
        d = mPoints[static_cast<size_t>(mOrder)] - mPoints[0];
        len = std::sqrt(d.x * d.x + d.y * d.y);
        if (!(len > 0.0f)) {
            return Vec2();
        }
    }
    return Vec2(-d.y / len, d.x / len);
}

bool Bezier::overlaps(Line* other) {
    return Line::overlaps(other);
}

LinePair Bezier::split(float t) {
    QZ_ASSERT(t > 0.f && t < 1.f);
    std::vector<Vec2> q;
    q.reserve(10);
    hull(t, q);
    LinePair pair;
    // The left half takes the first point of each hull level, the right half the last points in
    // reverse order; for a cubic these are 0, 4, 7, 9 and 9, 8, 6, 3. Both halves share the curve
    // point.
    if (mOrder == 2) {
        pair.left = new Bezier(q[0], q[3], q[5]);
        pair.right = new Bezier(q[5], q[4], q[2]);
    } else {
        pair.left = new Bezier(q[0], q[4], q[7], q[9]);
        pair.right = new Bezier(q[9], q[8], q[6], q[3]);
    }
    // The halves inherit this curve's range, cut at the mapped t, so that repeated splitting still
    // reports parameters of the original curve.
    pair.left->setT1(mT1);
    pair.left->setT2(mapT(t));
    pair.right->setT1(mapT(t));
    pair.right->setT2(mT2);
    return pair;
}

void Bezier::rebuild() {
    mDerivativePoints.clear();
    mLut.clear();
    markDirty();
    updateCache();
}

void Bezier::transform(Affine m) {
    transformPoints(m);
    rebuild();
}

void Bezier::offset(const Vec2& v) {
    if (v.isZero()) {
        return;
    }
    offsetPoints(v);
    rebuild();
}

void Bezier::rotate(const Vec2& centre, float degrees) {
    if (degrees == 0.0f) {
        return;
    }
    rotatePoints(centre, degrees);
    rebuild();
}

void Bezier::scale(float factor) {
    if (factor == 1.0f) {
        return;
    }
    scalePoints(factor);
    rebuild();
}

float Bezier::getTForX(float x, int precision) {
    const int n = std::max(1, precision);
    const std::vector<Vec2>& lut = getLut(n);
    int leftOfX = 0;
    int rightOfX = 0;
    // The first chord whose x range holds x decides: with n = 10, i = 4 and d = 0.5 the result is
    // 0.35. Where the curve turns back in x, the earlier crossing wins.
    for (int i = 1; i <= n; ++i) {
        const Vec2& a = lut[static_cast<size_t>(i - 1)];
        const Vec2& b = lut[static_cast<size_t>(i)];
        if (x >= std::min(a.x, b.x) && x <= std::max(a.x, b.x)) {
            float d = Line(a, b).getTForX(x, 0);
            if (std::isnan(d)) {
                // A vertical chord at x: its start lies at abscissa x.
                d = 0.0f;
            }
            return (static_cast<float>(i - 1) + d) / static_cast<float>(n);
        }
        if (a.x < x && b.x < x) {
            ++leftOfX;
        } else if (a.x > x && b.x > x) {
            ++rightOfX;
        }
    }
    // Results outside [0, 1] tell that x was missed: 2 when all chords lie left of x, -1 when all
    // lie right of it. A NaN x matches no chord and also ends at 2.
    if (leftOfX == n) {
        return 2.0f;
    }
    if (rightOfX == n) {
        return -1.0f;
    }
    return 2.0f;
}

void Bezier::intersects(Line* other, std::vector<Vec2>& out) {
    if (other == nullptr) {
        selfIntersects(out);
        return;
    }
    // Other kinds of segment are taken as the straight stretch from point 0 to point 1. This test
    // also makes the static_cast below valid.
    if (other->getOrder() == 1 || !other->isBezier()) {
        lineCurveIntersects(other->point(0), other->point(1), out);
        return;
    }
    std::vector<Bezier*> mine;
    std::vector<Bezier*> theirs;
    reduce(mine);
    const auto ownMine = adoptPieces(mine);
    static_cast<Bezier*>(other)->reduce(theirs);
    const auto ownTheirs = adoptPieces(theirs);
    curveIntersects(mine, theirs, out);
}

bool Bezier::isBezier() const {
    return true;
}

void Bezier::getABC(int n, const Vec2& S, const Vec2& B, const Vec2& E, Vec2& A, Vec2& outB, Vec2& C, float t) {
    const float u = BezierUtil::projection_ratio(t, n);
    // C lies on the chord S-E, and A on the line from C through B. For S (0, 0), B (1, 1), E (2,
    // 0), n = 2 and t = 0.5, u is 0.5 and s is 1, so C is (1, 0) and A is (1, 2).
    C = S * u + E * (1.0f - u);
    const float s = BezierUtil::abcratio(t, n);
    A = B + (B - C) / s;
    outB = B;
}

Bezier* Bezier::quadraticFromPoints(const Vec2& p1, const Vec2& p2, const Vec2& p3, float t) {
    if (t == 0.0f) {
        return new Bezier(p2, p2, p3);
    }
    if (t == 1.0f) {
        return new Bezier(p1, p2, p2);
    }
    Vec2 A;
    Vec2 B;
    Vec2 C;
    getABC(2, p1, p2, p3, A, B, C, t);
    return new Bezier(p1, A, p3);
}

Bezier* Bezier::cubicFromPoints(const Vec2& S, const Vec2& B, const Vec2& E, float t) {
    if (!QZ_ASSERT(t > 0.f && t < 1.f)) {
        return nullptr;
    }
    Vec2 A;
    Vec2 b;
    Vec2 C;
    getABC(3, S, B, E, A, b, C, t);
    const float d1 = (B - C).length();
    const float d2 = d1 * (1.0f - t) / t;
    const Vec2 chord = E - S;
    const float chordLength = chord.length();
    // The tangent at B is laid parallel to the chord, with e1 and e2 on it; if S and E coincide
    // there is no direction and both fall on B. For S (0, 0), B (1, 1), E (2, 0) and t = 0.5 the
    // inner control points become (-2, 4/3) and (4, 4/3).
    const Vec2 l = chordLength > 0.0f ? chord / chordLength : Vec2();
    const Vec2 e1 = B - l * d1;
    const Vec2 e2 = B + l * d2;
    const Vec2 wa = A + (e1 - A) / (1.0f - t);
    const Vec2 wb = A + (e2 - A) / t;
    return new Bezier(S, S + (wa - S) / t, E + (wb - E) / (1.0f - t), E);
}

// --- reduction and intersections ---

bool Bezier::simple() {
    if (mOrder == 3) {
        // Inner points on opposite sides of the chord make an S. Angles within
        // rounding noise of the chord count as on it, or every piece of a
        // straight cubic could fail the test and stop its reduction.
        const float flat = 1e-5f;
        const float a1 = BezierUtil::angle(mPoints[0], mPoints[3], mPoints[1]);
        const float a2 = BezierUtil::angle(mPoints[0], mPoints[3], mPoints[2]);
        if ((a1 > flat && a2 < -flat) || (a1 < -flat && a2 > flat)) {
            return false;
        }
    }
    const Vec2 na = normal(0.0f);
    const Vec2 nb = normal(1.0f);
    // Unit normals: a dot product past ±1 is rounding, not a wider angle.
    const float s = std::min(1.0f, std::max(-1.0f, na.x * nb.x + na.y * nb.y));
    // The end normals must differ by less than 60 degrees. A curve collapsed to one point has zero
    // normals, hence a dot product of 0 and an angle of about 1.571, and fails.
    return std::fabs(std::acos(s)) < 1.0471976f;
}

// Works in two passes: cuts at the extrema first, then walks each piece in steps of 0.01 and cuts
// where the stretch since the last cut stops being simple.
void Bezier::reduce(std::vector<Bezier*>& out) {
    out.clear();
    std::vector<std::vector<float>> perAxis;
    std::vector<float> values;
    extrema(perAxis, &values);
    // Split parameters from 0 to 1, strictly increasing (values are sorted
    // and free of repeats; ends within 1e-6 of 0 or 1 merge with them).
    std::vector<float> splits{0.0f};
    for (float t : values) {
        if (t > 1e-6f && t < 1.0f - 1e-6f) {
            splits.push_back(t);
        }
    }
    splits.push_back(1.0f);

    std::vector<std::unique_ptr<Bezier>> pass1;
    for (size_t i = 0; i + 1 < splits.size(); ++i) {
        Line* piece = subline(splits[i], splits[i + 1]);
        if (piece != nullptr) {
            piece->setT1(splits[i]);
            piece->setT2(splits[i + 1]);
            pass1.emplace_back(static_cast<Bezier*>(piece));
        }
    }

    const float step = 0.01f;
    bool stopped = false;
    for (const auto& p : pass1) {
        const float p1 = p->getT1();
        const float p2 = p->getT2();
        float t1 = 0.0f;
        bool searching = true;
        // Each round lengthens a probe from t1 until it is no longer simple and cuts at the last
        // end that was: if 0.37 passes and 0.38 fails, the next round starts at 0.37. When no
        // probe fails, searching stays false and the rest is added below.
        while (searching && t1 < 1.0f) {
            searching = false;
            // Probes end at t1 + k·step up to 1 + step, evaluated at most at 1.
            for (int k = 1; t1 + static_cast<float>(k) * step <= 1.0f + step; ++k) {
                const float probeEnd = std::min(1.0f, t1 + static_cast<float>(k) * step);
                const std::unique_ptr<Line> probe(p->subline(t1, probeEnd));
                const bool isSimple = probe != nullptr && static_cast<Bezier*>(probe.get())->simple();
                if (isSimple) {
                    continue;
                }
                // Not even one step is simple, so t1 could not advance and the loop would not end.
                // The whole reduction stops here, and out keeps the pieces found so far.
                if (k == 1) {
                    stopped = true;
                    break;
                }
                const float t2 = std::min(1.0f, t1 + static_cast<float>(k - 1) * step);
                Line* piece = p->subline(t1, t2);
                if (piece != nullptr) {
                    // Maps the local range back: local 0.2 on a piece from 0.5 to 1 is 0.6 on the
                    // whole curve.
                    piece->setT1(p1 + (p2 - p1) * t1);
                    piece->setT2(p1 + (p2 - p1) * t2);
                    out.push_back(static_cast<Bezier*>(piece));
                }
                t1 = t2;
                searching = true;
                break;
            }
            if (stopped) {
                break;
            }
        }
        if (stopped) {
            break;
        }
        if (t1 < 1.0f) {
            Line* piece = p->subline(t1, 1.0f);
            if (piece != nullptr) {
                piece->setT1(p1 + (p2 - p1) * t1);
                piece->setT2(p2);
                out.push_back(static_cast<Bezier*>(piece));
            }
        }
    }
}

void Bezier::lineCurveIntersects(const Vec2& p1, const Vec2& p2, std::vector<Vec2>& out) {
    const float minX = std::min(p1.x, p2.x);
    const float minY = std::min(p1.y, p2.y);
    const float maxX = std::max(p1.x, p2.x);
    const float maxY = std::max(p1.y, p2.y);
    const float lineLength = p1.distance(p2);
    std::vector<float> ts;
    // The roots belong to the infinite line, so the box test then drops crossings beyond the
    // segment's ends. On a segment from (0, 0) to (10, 0), a crossing at (4, 0) adds the fraction
    // 0.4.
    BezierUtil::roots(mPoints, p1, p2, ts);
    for (float t : ts) {
        const Vec2 p = get(t);
        if (BezierUtil::between(p.x, minX, maxX) && BezierUtil::between(p.y, minY, maxY)) {
            out.emplace_back(t, lineLength > 0.0f ? p.distance(p1) / lineLength : 0.0f);
        }
    }
}

void Bezier::curveIntersects(const std::vector<Bezier*>& list1, const std::vector<Bezier*>& list2,
                             std::vector<Vec2>& out) {
    std::vector<LinePair> candidates;
    for (Bezier* a : list1) {
        for (Bezier* b : list2) {
            if (a != nullptr && b != nullptr && a->overlaps(b)) {
                candidates.push_back(LinePair{a, b});
            }
        }
    }
    for (const LinePair& pair : candidates) {
        std::vector<Vec2> found;
        BezierUtil::pair_iteration(pair.left, pair.right, found);
        out.insert(out.end(), found.begin(), found.end());
    }
}

void Bezier::selfIntersects(std::vector<Vec2>& out) {
    std::vector<Bezier*> pieces;
    reduce(pieces);
    const auto ownPieces = adoptPieces(pieces);
    const size_t m = pieces.size();
    // Neighbouring pieces touch at their common end, which would count as a crossing, so piece i
    // is compared from i + 2 on. Fewer than three pieces give nothing.
    for (size_t i = 0; i + 2 < m; ++i) {
        const std::vector<Bezier*> one{pieces[i]};
        const std::vector<Bezier*> rest(pieces.begin() + static_cast<long>(i) + 2, pieces.end());
        curveIntersects(one, rest, out);
    }
}

std::pair<float, float> get_minmax(Line* curve, int d, std::vector<float>& list) {
    if (!QZ_ASSERT(d == 1 || d == 0)) {
        return std::make_pair(0.0f, 0.0f);
    }
    // The list must be sorted, because only its front and back are tested for 0 and 1. An empty
    // list becomes 0, 1, so back() is valid and both ends of the curve count.
    if (list.empty() || list.front() != 0.0f) {
        list.insert(list.begin(), 0.0f);
    }
    if (list.back() != 1.0f) {
        list.push_back(1.0f);
    }
    float minimum = std::numeric_limits<float>::max();
    float maximum = std::numeric_limits<float>::lowest();
    for (float t : list) {
        const float v = coord(curve->get(t), d);
        if (v < minimum) {
            minimum = v;
        }
        if (v > maximum) {
            maximum = v;
        }
    }
    return std::make_pair(minimum, maximum);
}

} // namespace Core
} // namespace Orvane
