/*
 * Supplies the arithmetic behind the curves: arc length by numeric integration, polynomial roots,
 * ratios for curves through points, and crossings of two curves by repeated halving. roots() and
 * inflection() first call align(), which lays a line on the x axis and so simplifies the equation
 * to solve. Results outside [0, 1] are dropped there by pushFiltered(), while droots() returns
 * unfiltered roots and leaves that to its callers. No state is kept between calls.
 */
#include "shape/BezierUtil.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/Assert.h"
#include "foundation/Rect.h"
#include "shape/Bezier.h"

namespace Orvane {
namespace Core {
namespace BezierUtil {

namespace {

// 24-point Gauss–Legendre nodes in ± pairs of increasing magnitude, each
// weight beside its node.
const float kTValues[24] = {
    -0.0640568928626056260850430826247450385909f, 0.0640568928626056260850430826247450385909f,
    -0.1911188674736163091586398207570696318404f, 0.1911188674736163091586398207570696318404f,
    -0.3150426796961633743867932913198102407864f, 0.3150426796961633743867932913198102407864f,
    -0.4337935076260451384870842319133497124524f, 0.4337935076260451384870842319133497124524f,
    -0.5454214713888395356583756172183723700107f, 0.5454214713888395356583756172183723700107f,
    -0.6480936519369755692524957869107476266696f, 0.6480936519369755692524957869107476266696f,
    -0.7401241915785543642438281030999784255232f, 0.7401241915785543642438281030999784255232f,
    -0.8200019859739029219539498726697452080761f, 0.8200019859739029219539498726697452080761f,
    -0.8864155270044010342131543419821967550873f, 0.8864155270044010342131543419821967550873f,
    -0.9382745520027327585236490017087214496548f, 0.9382745520027327585236490017087214496548f,
    -0.9747285559713094981983919930081690617411f, 0.9747285559713094981983919930081690617411f,
    -0.9951872199970213601799974097007368118745f, 0.9951872199970213601799974097007368118745f,
};

const float kCValues[24] = {
    0.1279381953467521569740561652246953718517f, 0.1279381953467521569740561652246953718517f,
    0.1258374563468282961213753825111836887264f, 0.1258374563468282961213753825111836887264f,
    0.1216704729278033912044631534762624256070f, 0.1216704729278033912044631534762624256070f,
    0.1155056680537256013533444839067835598622f, 0.1155056680537256013533444839067835598622f,
    0.1074442701159656347825773424466062227946f, 0.1074442701159656347825773424466062227946f,
    0.0976186521041138882698806644642471544279f, 0.0976186521041138882698806644642471544279f,
    0.0861901615319532759171852029837426671850f, 0.0861901615319532759171852029837426671850f,
    0.0733464814110803057340336152531165181193f, 0.0733464814110803057340336152531165181193f,
    0.0592985849154367807463677585001085845412f, 0.0592985849154367807463677585001085845412f,
    0.0442774388174198061686027482113382288593f, 0.0442774388174198061686027482113382288593f,
    0.0285313886289336631813078159518782864491f, 0.0285313886289336631813078159518782864491f,
    0.0123412297999871995468056670700372915759f, 0.0123412297999871995468056670700372915759f,
};

const float kTau = 6.2831853f;

bool isFinite(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) && std::isfinite(r.w);
}

void pushFiltered(float t, std::vector<float>& out) {
    // NaN fails both comparisons, so the square root of a negative discriminant needs no test of
    // its own before coming here.
    if (t >= 0.0f && t <= 1.0f) {
        out.push_back(t);
    }
}

float crt(float v) {
    const float third = 1.0f / 3.0f;
    // std::pow gives NaN for a negative base with a fractional exponent, so the sign is taken out
    // first: -8 gives -2.
    return v < 0.0f ? -std::pow(-v, third) : std::pow(v, third);
}

// Roots in [0, 1] of c2·t² + c1·t + c0 for a cubic whose t³ term vanished.
void quadraticRoots(float c2, float c1, float c0, float scale, std::vector<float>& out) {
    // The test is relative to the size of the coordinates: with scale 100, a c2 up to 1e-4 counts
    // as zero. The equation is then linear, and with c1 also zero there is no root to report.
    if (std::fabs(c2) <= 1e-6f * scale) {
        if (c1 != 0.0f) {
            pushFiltered(-c0 / c1, out);
        }
        return;
    }
    const float q = std::sqrt(c1 * c1 - 4.0f * c2 * c0);
    pushFiltered((q - c1) / (2.0f * c2), out);
    pushFiltered((-c1 - q) / (2.0f * c2), out);
}

} // namespace

bool approximately(float a, float b, float precision) {
    return std::fabs(a - b) <= precision;
}

bool between(float v, float m, float M) {
    // Needs m <= M. The tolerance matters where both are equal, as for a horizontal segment, whose
    // crossing may miss the exact y by rounding.
    return (m <= v && v <= M) || approximately(v, m, 1e-6f) || approximately(v, M, 1e-6f);
}

float arcfn(float t, DerivativeFunction derivative, Bezier* curve) {
    const Vec2 d = derivative(t, curve);
    return std::sqrt(d.x * d.x + d.y * d.y);
}

float length(DerivativeFunction derivative, Bezier* curve) {
    const float z = 0.5f;
    float sum = 0.0f;
    for (int i = 0; i < 24; ++i) {
        // Maps a node from the range -1 to 1 onto t from 0 to 1. The weights add up to 2, hence
        // the halving below: a constant speed of 6 sums to 12 and gives the length 6.
        sum += kCValues[i] * arcfn(z * kTValues[i] + z, derivative, curve);
    }
    return z * sum;
}

// The sign tells on which side of the ray from o to pa the point pb lies: o (0, 0), pa (1, 0), pb
// (0, 1) give cross 1, dot 0 and a positive result. If pa or pb equals o, the division 0 / 0 makes
// the result NaN.
float angle(const Vec2& o, const Vec2& pa, const Vec2& pb) {
    const Vec2 d1 = pa - o;
    const Vec2 d2 = pb - o;
    const float cross = d1.x * d2.y - d1.y * d2.x;
    const float l1 = d1.length();
    const float l2 = d2.length();
    const float dot = (d1.x / l1) * (d2.x / l2) + (d1.y / l1) * (d2.y / l2);
    return std::atan2(cross, dot);
}

Vec2 closest(const std::vector<Vec2>& table, const Vec2& p, float* distance, int* index) {
    float best = 9.223372e18f; // 2^63
    int bestIndex = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        const float d = table[i].distance(p);
        if (d < best) {
            best = d;
            bestIndex = static_cast<int>(i);
        }
    }
    if (distance != nullptr) {
        *distance = best;
    }
    if (index != nullptr) {
        *index = bestIndex;
    }
    return table.empty() ? Vec2() : table[static_cast<size_t>(bestIndex)];
}

float abcratio(float t, int n) {
    if (!QZ_ASSERT(n == 2 || n == 3)) {
        return 0.0f;
    }
    if (t == 0.0f || t == 1.0f) {
        return t;
    }
    // For t = 0.5 the result is 1 with n = 2 and 3 with n = 3; getABC() uses it as the distance
    // from B to C over that from A to B.
    const float bottom = std::pow(t, static_cast<float>(n)) + std::pow(1.0f - t, static_cast<float>(n));
    const float top = bottom - 1.0f;
    return std::fabs(top / bottom);
}

float abcratio(int n) {
    return abcratio(0.5f, n);
}

float projection_ratio(float t, int n) {
    if (!QZ_ASSERT(n == 2 || n == 3)) {
        return 0.0f;
    }
    if (t == 0.0f || t == 1.0f) {
        return t;
    }
    // The weight of the start point in C: t = 0.25 and n = 2 give 0.5625 / 0.625 = 0.9.
    const float top = std::pow(1.0f - t, static_cast<float>(n));
    const float bottom = std::pow(t, static_cast<float>(n)) + top;
    return top / bottom;
}

float projection_ratio(int n) {
    return projection_ratio(0.5f, n);
}

bool lli8(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, Vec2& out) {
    const float nx = (x1 * y2 - y1 * x2) * (x3 - x4) - (x1 - x2) * (x3 * y4 - y3 * x4);
    const float ny = (x1 * y2 - y1 * x2) * (y3 - y4) - (y1 - y2) * (x3 * y4 - y3 * x4);
    const float d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    // Zero for parallel lines and for a line given by two equal points; out is then left as it
    // was. The lines are infinite, so the result may lie outside both segments.
    if (d == 0.0f) {
        return false;
    }
    out = Vec2(nx / d, ny / d);
    return true;
}

bool lli4(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Vec2& p4, Vec2& out) {
    // Core:: is needed, as the plain name would find this same function and recurse without end.
    return Core::lli4(p1, p2, p3, p4, out);
}

Bezier* makeline(const Vec2& p1, const Vec2& p2) {
    const Vec2 d = p2 - p1;
    return new Bezier(p1, p1 + d / 3.0f, p1 + d * 2.0f / 3.0f, p2);
}

void align(const std::vector<Vec2>& points, const Vec2& p1, const Vec2& p2, std::vector<Vec2>& out) {
    // Moves p1 to the origin and turns the line onto the positive x axis, so y becomes the signed
    // distance from it: with p1 (0, 0) and p2 (0, 2), p2 lands on (2, 0). out is cleared before
    // points is read, so they must be different vectors.
    const float a = std::atan2(p2.y - p1.y, p2.x - p1.x);
    const float c = std::cos(-a);
    const float s = std::sin(-a);
    out.clear();
    out.reserve(points.size());
    for (const Vec2& p : points) {
        const float dx = p.x - p1.x;
        const float dy = p.y - p1.y;
        out.emplace_back(dx * c - dy * s, dx * s + dy * c);
    }
}

void roots(const std::vector<Vec2>& points, const Vec2& p1, const Vec2& p2, std::vector<float>& out) {
    out.clear();
    std::vector<Vec2> aligned;
    align(points, p1, p2, aligned);
    if (aligned.size() == 3) {
        const float a = aligned[0].y;
        const float b = aligned[1].y;
        const float c = aligned[2].y;
        const float d = a - 2.0f * b + c;
        // The y values are Bernstein coefficients, which droots() takes as they are. With d at 0
        // the polynomial is linear: -1, 1, 3 give (2 - 3) / (2 * -2) = 0.25.
        if (d != 0.0f) {
            std::vector<float> r;
            droots({a, b, c}, r);
            for (float t : r) {
                pushFiltered(t, out);
            }
        } else if (b != c) {
            pushFiltered((2.0f * b - c) / (2.0f * (b - c)), out);
        }
        return;
    }
    if (aligned.size() != 4) {
        return;
    }
    const float pa = aligned[0].y;
    const float pb = aligned[1].y;
    const float pc = aligned[2].y;
    const float pd = aligned[3].y;
    const float d = -pa + 3.0f * pb - 3.0f * pc + pd;
    const float scale = std::max(std::max(std::fabs(pa), std::fabs(pb)), std::max(std::fabs(pc), std::fabs(pd)));
    if (std::fabs(d) <= 1e-6f * scale) {
        // The cubic term vanishes (straight or degree-raised curves): dividing
        // by it would lose every root, so solve the lower-degree polynomial.
        if (scale > 0.0f) {
            quadraticRoots(3.0f * pa - 6.0f * pb + 3.0f * pc, -3.0f * pa + 3.0f * pb, pa, scale, out);
        }
        return;
    }
    // Divides by the cubic coefficient and substitutes t = x - a / 3, which removes the square
    // term and leaves x^3 + p * x + q = 0. The sign of the discriminant then tells three real
    // roots, a repeated root and a single real one apart.
    const float a = (3.0f * pa - 6.0f * pb + 3.0f * pc) / d;
    const float b = (-3.0f * pa + 3.0f * pb) / d;
    const float c = pa / d;
    const float p = (3.0f * b - a * a) / 3.0f;
    const float p3 = p / 3.0f;
    const float q = (2.0f * a * a * a - 9.0f * a * b + 27.0f * c) / 27.0f;
    const float q2 = q / 2.0f;
    const float discriminant = q2 * q2 + p3 * p3 * p3;
    if (discriminant < 0.0f) {
        // A negative discriminant implies a negative p, so r is above zero; the clamp holds
        // rounding inside the range of acos. With a = -1.5, b = 0.6875 and c = -0.09375, p is
        // -0.0625 and q is 0, and the cosines of 30, 150 and 270 degrees lead to 0.75, 0.25 and
        // 0.5.
        const float mp3 = -p / 3.0f;
        const float r = std::sqrt(mp3 * mp3 * mp3);
        const float cosphi = std::min(1.0f, std::max(-1.0f, -q / (2.0f * r)));
        const float phi = std::acos(cosphi);
        const float t1 = 2.0f * crt(r);
        pushFiltered(t1 * std::cos(phi / 3.0f) - a / 3.0f, out);
        pushFiltered(t1 * std::cos((phi + kTau) / 3.0f) - a / 3.0f, out);
        pushFiltered(t1 * std::cos((phi + 2.0f * kTau) / 3.0f) - a / 3.0f, out);
    } else if (discriminant == 0.0f) {
        const float u = q2 < 0.0f ? crt(-q2) : -crt(q2);
        pushFiltered(2.0f * u - a / 3.0f, out);
        pushFiltered(-u - a / 3.0f, out);
    } else {
        const float sd = std::sqrt(discriminant);
        const float u = crt(-q2 + sd);
        const float w = crt(q2 + sd);
        pushFiltered(u - w - a / 3.0f, out);
    }
}

// Roots of the quadratic or linear polynomial with these Bernstein coefficients; other counts
// leave out empty. The values may lie outside [0, 1] or be NaN. For 3, -5, 3, d is 16, m1 is -4
// and m2 is -8, which gives 0.75 and 0.25.
void droots(const std::vector<float>& p, std::vector<float>& out) {
    out.clear();
    if (p.size() == 3) {
        const float a = p[0];
        const float b = p[1];
        const float c = p[2];
        const float d = a - 2.0f * b + c;
        if (d != 0.0f) {
            const float m1 = -std::sqrt(b * b - a * c);
            const float m2 = b - a;
            out.push_back(-(m1 + m2) / d);
            out.push_back(-(-m1 + m2) / d);
        } else if (b != c) {
            out.push_back((2.0f * b - c) / (2.0f * (b - c)));
        }
    } else if (p.size() == 2) {
        const float a = p[0];
        const float b = p[1];
        if (a != b) {
            out.push_back(a / (a - b));
        }
    }
}

void inflection(const std::vector<Vec2>& points, std::vector<float>& out) {
    out.clear();
    if (points.size() < 4) {
        return;
    }
    std::vector<Vec2> p;
    // With the chord on the x axis, the first point is the origin and the last has y = 0, so their
    // terms drop out and k1 * t^2 + k2 * t + k3 = 0 remains. The points (0, 0), (1, 1), (2, -1),
    // (3, 0) give 0, 108 and -54, hence t = 0.5.
    align(points, points[0], points[3], p);
    const float a = p[2].x * p[1].y;
    const float b = p[3].x * p[1].y;
    const float c = p[1].x * p[2].y;
    const float d = p[3].x * p[2].y;
    const float k1 = 18.0f * (-3.0f * a + 2.0f * b + 3.0f * c - d);
    const float k2 = 18.0f * (3.0f * a - b - 3.0f * c);
    const float k3 = 18.0f * (c - a);
    if (approximately(k1, 0.0f, 1e-6f)) {
        // Without the squared term the condition is linear: one inflection
        // (the symmetric S-curve has its only one here).
        if (!approximately(k2, 0.0f, 1e-6f)) {
            pushFiltered(-k3 / k2, out);
        }
        return;
    }
    const float sq = std::sqrt(k2 * k2 - 4.0f * k1 * k3);
    const float d2 = 2.0f * k1;
    if (approximately(d2, 0.0f, 1e-6f)) {
        return;
    }
    pushFiltered((sq - k2) / d2, out);
    pushFiltered(-(k2 + sq) / d2, out);
}

namespace {

// Halvings beyond this cannot be told apart in float parameters; the limit
// only keeps the recursion bounded.
const int kMaxPairDepth = 64;

// The box size below which two pieces meet: 0.5, or a few float steps of the
// coordinates where those are coarser (from about 5e5 on), since halving
// cannot shrink a piece below the resolution of its coordinates.
float meetThreshold(const Rect& b) {
    // Largest absolute coordinate among the edges of the box. At 1000 the threshold stays 0.5; at
    // 1e6 it is about 0.95.
    const float magnitude = std::max(std::max(std::fabs(b.x), std::fabs(b.y)),
                                     std::max(std::fabs(b.x + b.z), std::fabs(b.y + b.w)));
    return std::max(0.5f, magnitude * FLT_EPSILON * 8.0f);
}

// Halves both curves, keeps the combinations whose boxes meet and repeats until both boxes are
// small; the middles of the two parameter ranges then stand for the crossing. As split() hands the
// ranges down, the result refers to the curves the pieces were cut from.
void pairIteration(Line* c1, Line* c2, std::vector<Vec2>& results, int depth) {
    const Rect b1 = c1->getBbox();
    const Rect b2 = c2->getBbox();
    // A box that is not finite (non-finite control points) never shrinks.
    if (!isFinite(b1) || !isFinite(b2) || depth > kMaxPairDepth) {
        return;
    }
    const float r = 100000.0f;
    if (b1.z + b1.w < meetThreshold(b1) && b2.z + b2.w < meetThreshold(b2)) {
        float m1 = r * (c1->getT1() + c1->getT2()) / 2.0f;
        float m2 = r * (c2->getT1() + c2->getT2()) / 2.0f;
        // Midpoints below 1e-5 become exactly 0, so a hit at the start of a curve is reported as
        // 0.
        if (m1 < 1.0f) {
            m1 = 0.0f;
        }
        if (m2 < 1.0f) {
            m2 = 0.0f;
        }
        const Vec2 pair(m1 / r, m2 / r);
        // Adjacent halves can close in on the same crossing, so pairs within the tolerance are
        // added once.
        for (const Vec2& known : results) {
            if (known.equal(pair, 1e-6f)) {
                return;
            }
        }
        results.push_back(pair);
        return;
    }
    // The owners free the halves when this call returns; the candidates borrow them, and the
    // recursion below ends before that.
    const OwnedLinePair s1(c1->split(0.5f));
    const OwnedLinePair s2(c2->split(0.5f));
    const LinePair candidates[4] = {{s1.left.get(), s2.left.get()},
                                    {s1.left.get(), s2.right.get()},
                                    {s1.right.get(), s2.right.get()},
                                    {s1.right.get(), s2.left.get()}};
    for (const LinePair& pair : candidates) {
        if (pair.left->getBbox().intersects(pair.right->getBbox())) {
            pairIteration(pair.left, pair.right, results, depth + 1);
        }
    }
}

} // namespace

void pair_iteration(Line* c1, Line* c2, std::vector<Vec2>& results) {
    if (c1 == nullptr || c2 == nullptr) {
        return;
    }
    pairIteration(c1, c2, results, 0);
}

} // namespace BezierUtil
} // namespace Core
} // namespace Orvane
