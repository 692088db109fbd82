/*
 * Finds the weights that express a point as a blend of three triangle corners, then uses them to
 * test for containment or to blend other corner values. Each point-taking constructor sends its
 * arguments through weights, which flattens them to float arrays so that one dots template serves
 * two, three or four components. setFromDots turns the five dot products into w1, w2 and w3, and
 * the const methods read only those weights.
 */
#include "foundation/Barycentric.h"

namespace Orvane {
namespace Core {

namespace {
// d00, d11, d01, d02, d12 from the corners and the point, given as N floats each.
template <int N>
void dots(const float* a, const float* b, const float* c, const float* p, float out[5]) {
    // The corner c is the common origin, so p - c = w1·e1 + w2·e0. Swapping e0 and e1 would swap
    // w1 and w2.
    float e0[N];
    float e1[N];
    float e2[N];
    for (int i = 0; i < N; ++i) {
        e0[i] = b[i] - c[i];
        e1[i] = a[i] - c[i];
        e2[i] = p[i] - c[i];
    }
    for (int k = 0; k < 5; ++k) {
        out[k] = 0.0f;
    }
    for (int i = 0; i < N; ++i) {
        out[0] += e0[i] * e0[i];
        out[1] += e1[i] * e1[i];
        out[2] += e0[i] * e1[i];
        out[3] += e0[i] * e2[i];
        out[4] += e1[i] * e2[i];
    }
}

void toArray(const Vec2& v, float* a) { a[0] = v.x; a[1] = v.y; }
void toArray(const Vec3& v, float* a) { a[0] = v.x; a[1] = v.y; a[2] = v.z; }
void toArray(const Vec4& v, float* a) { a[0] = v.x; a[1] = v.y; a[2] = v.z; a[3] = v.w; }
void toArray(const Color& v, float* a) { a[0] = v.r(); a[1] = v.g(); a[2] = v.b(); a[3] = v.a(); }

template <int N, typename T>
void weights(const T& a, const T& b, const T& c, const T& p, float out[5]) {
    float fa[N], fb[N], fc[N], fp[N];
    toArray(a, fa);
    toArray(b, fb);
    toArray(c, fc);
    toArray(p, fp);
    dots<N>(fa, fb, fc, fp, out);
}
} // namespace

Barycentric::Barycentric(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& p) : w1(0), w2(0), w3(0) {
    float d[5];
    weights<2>(a, b, c, p, d);
    setFromDots(d[0], d[1], d[2], d[3], d[4]);
}

Barycentric::Barycentric(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p) : w1(0), w2(0), w3(0) {
    float d[5];
    weights<3>(a, b, c, p, d);
    setFromDots(d[0], d[1], d[2], d[3], d[4]);
}

Barycentric::Barycentric(const Vec4& a, const Vec4& b, const Vec4& c, const Vec4& p) : w1(0), w2(0), w3(0) {
    float d[5];
    weights<4>(a, b, c, p, d);
    setFromDots(d[0], d[1], d[2], d[3], d[4]);
}

Barycentric::Barycentric(const Color& a, const Color& b, const Color& c, const Color& p)
    : w1(0), w2(0), w3(0) {
    float d[5];
    weights<4>(a, b, c, p, d);
    setFromDots(d[0], d[1], d[2], d[3], d[4]);
}

// Solves the 2×2 system from dotting p - c with both edges, by Cramer's rule. For a = (1,0), b =
// (0,1), c = (0,0), p = (0.25,0.5) the inputs are 1, 1, 0, 0.5, 0.25, so den = 1 and the weights
// are 0.25, 0.5, 0.25. If den is exactly 0, as for coinciding corners, w1 and w2 are infinite or
// NaN and isInside returns false.
void Barycentric::setFromDots(float d00, float d11, float d01, float d02, float d12) {
    float den = d00 * d11 - d01 * d01;
    w1 = (d00 * d12 - d01 * d02) / den;
    w2 = (d11 * d02 - d01 * d12) / den;
    w3 = 1.0f - w1 - w2;
}

bool Barycentric::isInside() const {
    double v1 = w1, v2 = w2, v3 = w3;
    // No upper test on v3 is needed after setFromDots: with w1 and w2 not negative, 1 - w1 - w2
    // cannot exceed 1.
    return v1 >= 0.0 && v1 <= 1.0 && v2 >= 0.0 && v2 <= 1.0 && v3 >= 0.0;
}

Vec2 Barycentric::interpolate(const Vec2& a, const Vec2& b, const Vec2& c) const {
    return a * w1 + b * w2 + c * w3;
}

Vec3 Barycentric::interpolate(const Vec3& a, const Vec3& b, const Vec3& c) const {
    return a * w1 + b * w2 + c * w3;
}

Vec4 Barycentric::interpolate(const Vec4& a, const Vec4& b, const Vec4& c) const {
    return a * w1 + b * w2 + c * w3;
}

Color Barycentric::interpolate(const Color& a, const Color& b, const Color& c) const {
    return a * w1 + b * w2 + c * w3;
}

} // namespace Core
} // namespace Orvane
